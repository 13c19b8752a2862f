// The X-Forwarded-For reader and the key a client's limits are counted under. The input is
// the field lines, one a line; its first byte is the number of trusted proxies.
//
// Properties: the client named is one entry of the lines, trimmed, never empty, never a list;
// its key is never empty; an IPv6 client and any other address of its /64 share their key.

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "server/api/network_key.h"
#include "server/http/forwarded_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    if (size == 0) {
        return 0;
    }
    const int trusted_proxies = data[0] % 5;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto client = forwarded_client(lines, trusted_proxies);
    if (client) {
        FUZZ_CHECK(!client->empty(), "an empty client");
        FUZZ_CHECK(client->find(',') == std::string::npos, "a client that is a list");
        FUZZ_CHECK(client->front() != ' ' && client->front() != '\t' && client->back() != ' ' &&
                       client->back() != '\t',
                   "a client with blanks around it");
        // Entries are read as addresses (ports and brackets dropped, written canonically):
        // whatever is named is one.
        boost::system::error_code parse_error;
        boost::asio::ip::make_address(*client, parse_error);
        FUZZ_CHECK(!parse_error, "a client that is not an address");
        FUZZ_CHECK(!limit_key(*client).empty(), "an empty key");
    }
    // Another address of the same /64 is the same client for the limits.
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address_v6(std::string(text), ec);
    if (!ec && !address.is_v4_mapped()) {
        auto bytes = address.to_bytes();
        // Only the last 32 bits change: whether the address is IPv4-mapped stays as it was.
        bytes[15] = static_cast<unsigned char>(bytes[15] ^ 0x5a);
        bytes[12] = static_cast<unsigned char>(bytes[12] ^ 0xa5);
        const std::string neighbour = boost::asio::ip::address_v6(bytes).to_string();
        FUZZ_CHECK(limit_key(neighbour) == limit_key(text), "a /64 counted under two keys");
    }
    const std::string key = limit_key(text);
    FUZZ_CHECK(!key.empty() || text.empty(), "an empty key for an address");
    return 0;
}
