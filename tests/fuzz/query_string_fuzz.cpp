// The pages' query-string reader. The input is a query text.
//
// Properties: a value found is never longer than the query; a value put into a query with
// the pages' own encoder is read back exactly, wherever it stands among other pairs.

#include <string>

#include "fuzz_check.h"
#include "server/api/leaderboard_page.h"
#include "server/http/http_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::string_view query = fuzz::as_text(data, size);
    for (const std::string_view name : {"type", "version", "result", "name"}) {
        if (const auto value = query_parameter(query, name)) {
            FUZZ_CHECK(value->size() <= query.size(), "a value longer than its query");
        }
    }
    // The input as a value: after a look-alike name, before another pair.
    const std::string encoded = url_encode(query);
    FUZZ_CHECK(encoded.find_first_of("&=#? +") == std::string::npos,
               "an encoded value that breaks its query");
    const std::string built = "names=x&nam=y&name=" + encoded + "&name=second&type=single";
    const auto read = query_parameter(built, "name");
    FUZZ_CHECK(read && *read == query, "an encoded value does not read back");
    FUZZ_CHECK(query_parameter(built, "type") == std::optional<std::string>("single"),
               "a value changes the pair after it");
    return 0;
}
