// The client's reading of the answer to a submission (POST /api.php) and the page address
// it may open from it.
//
// Properties: an answer is accepted or refused with the JSON library's exceptions or
// std::runtime_error, nothing else; a refusal quotes the answer; the address opened is empty
// or an http(s) URL of printable ASCII without blanks, and a relative one stays on the
// service's own origin.

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fuzz_check.h"
#include "leaderboard/leaderboard_protocol.h"

namespace quilvane {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) {
            return false;
        }
    }
    return true;
}

void check_page_url(const SubmissionReceipt& receipt, const LeaderboardEndpoint& server,
                    std::string_view origin) {
    const std::string url = result_page_url(receipt, server);
    if (url.empty()) {
        FUZZ_CHECK(!receipt.id, "no address although the id is known");
        return;
    }
    FUZZ_CHECK(
        starts_with_ignoring_case(url, "https://") || starts_with_ignoring_case(url, "http://"),
        "an address of another scheme");
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte > 0x20 && byte < 0x7f, "an address with blanks, controls or non-ASCII");
    }
    if (receipt.url != url) {
        FUZZ_CHECK(
            url.starts_with(std::string(origin) + "/") && url.substr(origin.size(), 2) != "//",
            "a relative address that leaves the service");
    }
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::string body(fuzz::as_text(data, size));
    SubmissionReceipt receipt;
    try {
        receipt = check_submission_answer(body);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error& refusal) {
        FUZZ_CHECK(body.find('\0') != std::string::npos ||
                       std::string_view(refusal.what()) == "Server rejected: " + body,
                   "a refusal that does not quote the answer");
        return 0;
    }
    check_page_url(receipt, {"leaderboard.example", 443, {}}, "https://leaderboard.example");
    check_page_url(receipt, {"::1", 8443, {}}, "https://[::1]:8443");
    return 0;
}
