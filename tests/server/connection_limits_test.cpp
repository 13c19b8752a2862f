#include "server/http/connection_limits.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

using Admission = ConnectionLimits::Admission;

TEST(ConnectionLimits, CapsEachAddressAndTheWholeServer) {
    ConnectionLimits limits(5, 2);
    EXPECT_EQ(limits.admit("a", true), Admission::admitted);
    EXPECT_EQ(limits.admit("a", true), Admission::admitted);
    EXPECT_EQ(limits.admit("a", true), Admission::address_full);
    EXPECT_EQ(limits.admit("b", true), Admission::admitted);
    EXPECT_EQ(limits.admit("proxy", false), Admission::admitted);
    EXPECT_EQ(limits.admit("proxy", false), Admission::admitted) << "an uncounted address";
    EXPECT_EQ(limits.open_connections(), 5u);
    EXPECT_EQ(limits.admit("c", true), Admission::server_full);
    EXPECT_EQ(limits.admit("proxy", false), Admission::server_full) << "the total holds for all";

    limits.release("a", true);
    EXPECT_EQ(limits.admit("a", true), Admission::admitted) << "a released place is free again";
    limits.release("proxy", false);
    EXPECT_EQ(limits.admit("c", true), Admission::admitted);
    EXPECT_EQ(limits.open_connections(), 5u);
}

TEST(ConnectionLimits, AnIpv6NetworkSharesOneCap) {
    ConnectionLimits limits(10, 2);
    EXPECT_EQ(limits.admit("2001:db8:1:2::1", true), Admission::admitted);
    EXPECT_EQ(limits.admit("2001:db8:1:2:ffff:ffff:ffff:ffff", true), Admission::admitted);
    EXPECT_EQ(limits.admit("2001:db8:1:2::3", true), Admission::address_full)
        << "another address of the same /64";
    EXPECT_EQ(limits.admit("2001:db8:1:3::1", true), Admission::admitted) << "the next /64";
    limits.release("2001:db8:1:2::1", true);
    EXPECT_EQ(limits.admit("2001:db8:1:2::3", true), Admission::admitted)
        << "released under the network's key";
}

TEST(ConnectionLimits, ZeroPerAddressMeansOnlyTheTotal) {
    ConnectionLimits limits(3, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limits.admit("a", true), Admission::admitted);
    }
    EXPECT_EQ(limits.admit("a", true), Admission::server_full);
}

}  // namespace
}  // namespace quilvane
