/*
 * Runs a table of addresses through is_browser_url: http and https in either letter case pass,
 * while other schemes, an empty host, spaces, control characters and non-ASCII bytes are refused.
 */
#include "app/open_in_browser.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

TEST(OpenInBrowser, OnlyWebAddressesThatStayOneWordAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://board.example/result/7", true},
        {"http://localhost:8443/result/7", true},
        {"HTTPS://Board.Example/r?a=1&b=$(id);x", true},  // one argument, no shell
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"/result/7", false},
        {"https://board.example/a b", false},
        {"https://board.example/\n--new", false},
        {"https://board.example/\x7f", false},
        {"https://b\xc3\xb6rse.example/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_browser_url(c.url), c.opened) << c.url;
    }
    // The opening function itself is called only with a refused address, so a passing test
    // launches no browser.
    EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
}

}  // namespace
}  // namespace quilvane
