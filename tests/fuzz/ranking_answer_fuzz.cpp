// The client's reading of a ranking answer (GET /api.php?type=...).
//
// Properties: an answer is read or refused with the JSON library's exceptions or
// std::runtime_error, nothing else; rows that were read, written back, read the same; what a
// user is told of an answer that is not JSON is one short printable line.

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fuzz_check.h"
#include "leaderboard/leaderboard_protocol.h"

namespace quilvane {
namespace {

void check_message(const std::string& message) {
    FUZZ_CHECK(!message.empty() && message.size() < 100, "a message of odd length");
    for (const char c : message) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a message with controls");
    }
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::string body(fuzz::as_text(data, size));
    std::vector<LeaderboardEntry> rows;
    try {
        rows = parse_ranking(body);
    } catch (const nlohmann::json::parse_error&) {
        check_message(not_json_message(body));
        return 0;
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    nlohmann::json again = {{"leaderboard", nlohmann::json::array()}};
    for (const LeaderboardEntry& row : rows) {
        again["leaderboard"].push_back(
            {{"cpu", row.cpu}, {"avg_score", row.avg_score}, {"runs", row.runs}});
    }
    FUZZ_CHECK(parse_ranking(again.dump()) == rows, "rows written back read differently");
    return 0;
}
