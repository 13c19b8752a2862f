/*
 * Runs a private PostgreSQL server for tests by shelling out to initdb and pg_ctl, and hands out
 * databases on it through libpq. The constructor creates the data directory, picks a port and
 * waits for the server to start, so a constructed object is ready for create_database(). Data,
 * logs and the Unix socket share one temporary directory, and the destructor stops the server
 * before that member is destroyed. Pausing works from outside PostgreSQL, by signalling the
 * processes found through postmaster.pid and /proc.
 */
#include "postgres_cluster.h"

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace quilvane::test {

namespace fs = std::filesystem;

std::optional<fs::path> PostgresCluster::find_binaries() {
    // A missing root is reported through the error code and yields an empty loop, so the answer is
    // nullopt and not an exception.
    const fs::path root = "/usr/lib/postgresql";
    std::error_code error;
    std::optional<fs::path> newest;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const fs::path bin = entry.path() / "bin";
        // Directory order is unspecified, so each complete installation is compared with the best
        // so far; paths compare as text, which puts 16/bin above 15/bin.
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") &&
            (!newest || bin > *newest)) {
            newest = bin;
        }
    }
    return newest;
}

std::string PostgresCluster::as_cluster_owner(const std::string& command) const {
    // PostgreSQL refuses to run as root.
    return geteuid() == 0 ? "runuser -u postgres -- " + command : command;
}

PostgresCluster::PostgresCluster(const fs::path& binaries) : binaries_(binaries) {
    const fs::path data = dir_.path() / "data";
    if (geteuid() == 0 && run_command("chown postgres: '" + dir_.path().string() + "'") != 0) {
        throw std::runtime_error("cannot hand the cluster directory to the postgres user");
    }
    // Written by the cluster owner, so it lives in the directory that user owns.
    const std::string log = (dir_.path() / "server.log").string();
    const std::string initdb_log = (dir_.path() / "initdb.log").string();
    // -U creates the role that uri() names, and trust lets it connect without a password.
    if (run_command(as_cluster_owner((binaries_ / "initdb").string() + " -D '" + data.string() +
                                     "' -U quilvane -A trust --no-sync -E UTF8") +
                    " >'" + initdb_log + "' 2>&1") != 0) {
        throw std::runtime_error("initdb failed: " + read_file(initdb_log));
    }
    port_ = free_loopback_port();
    const std::string options = "-p " + std::to_string(port_) + " -k '" + dir_.path().string() +
                                "' -c listen_addresses=127.0.0.1 -c fsync=off";
    // With -w, pg_ctl returns success only once the server is up, or fails after 30 s. The options
    // go in double quotes because the socket path inside them has single ones.
    if (run_command(as_cluster_owner((binaries_ / "pg_ctl").string() + " -D '" + data.string() +
                                     "' -o \"" + options + "\" -l '" + log +
                                     "' -w -t 30 start >/dev/null 2>&1")) != 0) {
        throw std::runtime_error("pg_ctl start failed: " + read_file(log));
    }
}

PostgresCluster::~PostgresCluster() {
    // A stopped process does not act on a shutdown signal until it is continued, so a cluster left
    // paused is woken first.
    if (paused_) {
        try {
            resume();
        } catch (const std::exception&) {
            // The stop below ends the server either way.
        }
    }
    run_command(as_cluster_owner((binaries_ / "pg_ctl").string() + " -D '" +
                                 (dir_.path() / "data").string() +
                                 "' -m immediate -w stop >/dev/null 2>&1"));
}

void PostgresCluster::signal_server(int signal_number) const {
    // The server's process id heads its pid file; the backends are its children.
    std::ifstream pid_file(dir_.path() / "data" / "postmaster.pid");
    pid_t server = 0;
    // Zero or a negative number would make kill() address a process group.
    if (!(pid_file >> server) || server <= 0) {
        throw std::runtime_error("no postmaster.pid in the test cluster");
    }
    // The server first, so that it starts no backend that the loop below would miss.
    kill(server, signal_number);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries such as /proc/meminfo have no stat beneath them, and a process may exit during
        // the scan; both are skipped here.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid: the name may hold blanks, so read after its last ')'.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == server) {
            kill(static_cast<pid_t>(std::stol(entry.path().filename().string())), signal_number);
        }
    }
}

void PostgresCluster::pause() {
    signal_server(SIGSTOP);
    paused_ = true;
}

void PostgresCluster::resume() {
    signal_server(SIGCONT);
    paused_ = false;
}

std::string PostgresCluster::uri(const std::string& database) const {
    return "postgresql://quilvane@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::create_database() {
    // The counter never repeats a name, so tests sharing one cluster do not see each other's rows.
    const std::string name = "leaderboard_" + std::to_string(++databases_made_);
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectdb(uri("postgres").c_str()), &PQfinish);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
    // After a failed connection PQexec returns null, whose status is PGRES_FATAL_ERROR, so this
    // check covers both failures.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        const char* message = PQerrorMessage(connection.get());
        throw std::runtime_error(std::string("CREATE DATABASE failed: ") +
                                 (message != nullptr ? message : "no connection"));
    }
    return uri(name);
}

}  // namespace quilvane::test
