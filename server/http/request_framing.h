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
    bool has_content_encoding = false;
};

// Why a request must be answered 400 and its connection closed, or nullopt when its framing
// is sound. A body framed in a way a proxy in front might read differently (any transfer
// coding but a lone chunked, a coding beside a length, a coding in HTTP/1.0) could carry a
// second request past the proxy; a missing, repeated or malformed Host is refused as well,
// and so is any Content-Encoding: a submission is a few hundred bytes, and a compressed body
// could unpack to far more than the limit that was checked.
std::optional<std::string> framing_fault(const RequestFraming& framing);

// Why a request's header block (its bytes up to and including the empty line) must be
// answered 400, or nullopt: a line folded onto the one before (obsolete line folding), which
// a proxy in front may read as a field of its own where this server reads one value.
std::optional<std::string> header_block_fault(std::string_view header_block);

}  // namespace quilvane
