// The client transport's own part of reading an answer's headers: the header blocks of an
// answer (interim 1xx blocks, then the final one) line by line, with the status of each
// block taken from its status line as the HTTP library reports it.
//
// Properties: only the final block's blank line ends the headers; only 200 is accepted;
// a 1xx block never ends them; a refusal names its status as "HTTP <status>".

#include <charconv>
#include <string>

#include "fuzz_check.h"
#include "leaderboard/https_request.h"

namespace {

// The status of a status line ("HTTP/1.1 204 No Content"), 0 when it has none.
long status_of(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    // Three digits, as the HTTP library reads them: never a sign.
    const std::string_view digits = line.substr(space + 1, 3);
    if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    long status = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), status);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    std::string_view rest = fuzz::as_text(data, size);
    long status = 0;
    bool block_start = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());
        if (block_start) {
            status = status_of(line);
            block_start = false;
        }
        const bool blank = line == "\r\n" || line == "\n";
        const HeaderProgress progress = after_header_line(line, status);
        if (!blank) {
            FUZZ_CHECK(progress == HeaderProgress::reading, "a header line ends the headers");
            continue;
        }
        if (status >= 100 && status < 200) {
            FUZZ_CHECK(progress == HeaderProgress::reading, "an interim answer ends the headers");
            block_start = true;
            continue;
        }
        FUZZ_CHECK((progress == HeaderProgress::accepted) == (status == 200),
                   "accepted without 200, or 200 refused");
        if (progress == HeaderProgress::refused) {
            FUZZ_CHECK(http_status_message(static_cast<unsigned long>(status)) ==
                           "HTTP " + std::to_string(status),
                       "a refusal that misnames its status");
        }
        return 0;
    }
    return 0;
}
