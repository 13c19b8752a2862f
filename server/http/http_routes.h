#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/api/leaderboard_api.h"
#include "server/api/pages/page_site.h"

namespace quilvane {

// Which of the service's requests an HTTP method and target name, free of any HTTP
// library: GET and POST of /api.php, and GET of the pages (/, /result/<id>, /processor,
// /compare) and of the exports (/export.json, /export.csv). HEAD is answered as GET (the caller
// sends no body), and a 405 names the methods the path serves. The store is asked by the
// request's deadline.
class HttpRoutes {
  public:
    explicit HttpRoutes(LeaderboardApi& api) : api_(api), pages_(api.service()) {}

    ApiReply answer(std::string_view method, std::string_view target, std::string_view body,
                    const std::string& client_address, Deadline deadline,
                    const RequestHeaders& headers = {"application/json", {}, {}, {}});

  private:
    LeaderboardApi& api_;
    PageSite pages_;
};

// The first value of name in a query text (a=1&b=2), percent-decoded; nullopt when absent.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

}  // namespace quilvane
