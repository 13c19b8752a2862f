#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "test_support.h"

namespace quilvane::test {

// A throw-away PostgreSQL cluster on 127.0.0.1, owned by the postgres user when the test
// runs as root, stopped and deleted at the end of the scope.
class PostgresCluster {
  public:
    // Directory of Debian's initdb and pg_ctl, or nullopt when PostgreSQL is not installed.
    static std::optional<std::filesystem::path> find_binaries();

    explicit PostgresCluster(const std::filesystem::path& binaries);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A connection URI for a new, empty database.
    std::string create_database();

    // Stops (SIGSTOP) the server and every backend, as a hung database host looks from
    // outside: connections stay open and nothing answers. resume() lets them go on.
    void pause();
    void resume();

  private:
    std::string as_cluster_owner(const std::string& command) const;
    std::string uri(const std::string& database) const;
    void signal_server(int signal_number) const;

    std::filesystem::path binaries_;
    TempDir dir_;
    int port_ = 0;
    int databases_made_ = 0;
    bool paused_ = false;
};

}  // namespace quilvane::test
