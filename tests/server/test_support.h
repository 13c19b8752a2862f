#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quilvane::test {

// A deadline for store calls that only a hang reaches: tests that are not about deadlines
// give every call this much time.
inline std::chrono::steady_clock::time_point long_deadline() {
    return std::chrono::steady_clock::now() + std::chrono::minutes(1);
}

// A new empty directory, removed with everything in it at the end of the scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs a shell command; returns its exit status.
int run_command(const std::string& command);

std::string read_file(const std::filesystem::path& path);

// A port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

// A CA made for the test and a certificate for localhost and 127.0.0.1 signed by it.
struct TestCertificates {
    std::filesystem::path ca_cert;
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
};
TestCertificates make_test_certificates(const std::filesystem::path& dir);

// The leaderboard binary run as a child process with its output in a log file; killed with
// SIGKILL if still running at the end of the scope.
class ServerProcess {
  public:
    ServerProcess(std::vector<std::string> arguments, std::filesystem::path log_file);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once the port accepts connections; false when the process ended or time ran out.
    bool wait_until_listening(int port, std::chrono::milliseconds timeout);
    // Exit code, or 128 + signal; nullopt when it has not ended within the timeout.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    void send_signal(int signal_number);
    std::string log() const;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::filesystem::path log_file_;
};

// Arguments for an HTTPS server on 127.0.0.1.
std::vector<std::string> https_arguments(int port, const TestCertificates& certificates,
                                         const std::string& database);

// A plain TCP connection to 127.0.0.1 for byte-level requests.
class RawConnection {
  public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return fd_ >= 0; }
    bool send_all(std::string_view bytes);
    // What the peer sends until one whole response is in, it closes, or the timeout passes.
    std::string receive_all(std::chrono::milliseconds timeout);
    // True when the peer closes the connection within the timeout (unread bytes dropped).
    bool closed_by_peer(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
};

// True for the answer to an accepted submission: {"id":…,"ok":true,"url":"/result/…"}.
bool accepted(const std::string& answer);

// The status code of an HTTP/1.1 response text, or 0.
int status_of(const std::string& response);
// The body after the blank line, or empty.
std::string body_of(const std::string& response);

}  // namespace quilvane::test
