#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// The header fields that decide where a request ends and which host it names, as read.
struct RequestFraming {
    unsigned version = 11;                             // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::vector<std::string_view> transfer_encodings;  // one entry per field line
    bool has_content_length = false;
    std::vector<std::string_view> hosts;  // one entry per field line
};

// Why a request must be answered 400 and its connection closed, or nullopt when its framing
// is sound. A body framed in a way a proxy in front might read differently (any transfer
// coding but a lone chunked, a coding beside a length, a coding in HTTP/1.0) could carry a
// second request past the proxy; a missing, repeated or malformed Host is refused as well.
std::optional<std::string> framing_fault(const RequestFraming& framing);

}  // namespace quilvane
