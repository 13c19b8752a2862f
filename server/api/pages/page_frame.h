#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// The frame of the result, processor, compare and search pages: the site's shared head and
// header (page_start) with the few rules these pages add.
std::string site_page_start(std::string_view title);
std::string site_page_end();

// A page that says why a request was refused (a 400 for a query the page does not know, a
// 404 for something that is not there), with a way back to the rankings.
std::string message_page(std::string_view title, std::string_view message);

}  // namespace quilvane
