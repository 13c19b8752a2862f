#include "server/api/network_key.h"
#include "server/http/forwarded_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane {
namespace {

TEST(LimitKey, CountsAnIpv6AddressAsItsNetwork) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"203.0.113.9", "203.0.113.9"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002:0000:0000:0000:0009", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"::ffff:203.0.113.9", "203.0.113.9"},
        {"fe80::1%lo", "fe80::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, key] : cases) {
        EXPECT_EQ(limit_key(address), key) << address;
    }
}

TEST(ForwardedClient, ReadsAllLinesAsOneListFromTheTrustedEnd) {
    struct Case {
        const char* label;
        std::vector<std::string_view> lines;
        int trusted_proxies;
        std::optional<std::string> client;
    };
    const std::string too_long(65, '1');
    const std::vector<Case> cases = {
        {"one entry", {"203.0.113.9"}, 1, "203.0.113.9"},
        {"the proxy's entry is last", {"10.9.9.9, 203.0.113.9"}, 1, "203.0.113.9"},
        {"a second line is part of the list", {"10.9.9.9", "203.0.113.9"}, 1, "203.0.113.9"},
        {"lines and commas mixed", {"1.1.1.1, 2.2.2.2", " 3.3.3.3 ,4.4.4.4 "}, 1, "4.4.4.4"},
        {"two proxies", {"10.9.9.9, 203.0.113.9", "192.0.2.1"}, 2, "203.0.113.9"},
        {"shorter than the proxy chain", {"203.0.113.9"}, 3, "203.0.113.9"},
        {"empty elements skipped", {"203.0.113.9,, ", ""}, 1, "203.0.113.9"},
        {"IPv6 entry", {"2001:db8::7"}, 1, "2001:db8::7"},
        {"no lines", {}, 1, std::nullopt},
        {"only blanks and commas", {" , ,"}, 1, std::nullopt},
        {"header ignored", {"203.0.113.9"}, 0, std::nullopt},
        {"entry too long", {too_long}, 1, std::nullopt},
        // Ports and brackets are no part of the client: one address is one client.
        {"IPv4 with a port", {"198.51.100.7:1111"}, 1, "198.51.100.7"},
        {"IPv4 with another port", {"10.9.9.9, 198.51.100.7:2222"}, 1, "198.51.100.7"},
        {"IPv6 in brackets with a port", {"[2001:db8::7]:2222"}, 1, "2001:db8::7"},
        {"IPv6 in brackets", {"[2001:DB8::7]"}, 1, "2001:db8::7"},
        {"IPv4-mapped IPv6 with a port", {"[::ffff:198.51.100.7]:80"}, 1, "::ffff:198.51.100.7"},
        {"entry that is no address", {"unknown"}, 1, std::nullopt},
        {"obfuscated identifier", {"_hidden"}, 1, std::nullopt},
        {"port out of range", {"198.51.100.7:65536"}, 1, std::nullopt},
        {"empty port", {"198.51.100.7:"}, 1, std::nullopt},
        {"IPv4 in brackets", {"[198.51.100.7]:80"}, 1, std::nullopt},
        {"unclosed bracket", {"[2001:db8::7:80"}, 1, std::nullopt},
        {"text after the bracket", {"[2001:db8::7]x"}, 1, std::nullopt},
        {"the trusted entry decides, not an earlier one", {"198.51.100.7, junk"}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forwarded_client(c.lines, c.trusted_proxies), c.client) << c.label;
    }
}

}  // namespace
}  // namespace quilvane
