/*
 * Starts the leaderboard server as a child process and talks to it over plain loopback sockets. A
 * typical run takes a TempDir, makes certificates in it, picks a free port, passes both to
 * https_arguments and starts a ServerProcess with the result, then waits until it listens.
 * ServerProcess keeps the child's pid_ and the reaped_ flag; once waitpid has collected the child
 * the flag is set, and no method may signal or wait for that pid again. RawConnection sends and
 * reads bytes as they are, without TLS, and the last helpers pick HTTP answers apart.
 */
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the tests'
// environment to the server.
extern char** environ;

namespace quilvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quilvane-srv-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so it needs a writable
    // buffer, and path_ is taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload does not report a failed removal by throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    // Gives the shell's exit code, or -1 if it did not exit normally, for example when a signal
    // ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    // A missing or empty file adds nothing here, so the caller gets an empty string and no error.
    content << file.rdbuf();
    return content.str();
}

int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    // Closed before returning, so the server can bind the same number.
    close(fd);
    return ntohs(address.sin_port);
}

TestCertificates make_test_certificates(const fs::path& dir) {
    TestCertificates files{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    const std::string d = dir.string();
    const std::string script =
        "cd '" + d +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Quilvane Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
        ">/dev/null 2>&1 && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-nodes -keyout server.key -out server.csr -subj /CN=localhost >/dev/null 2>&1 && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' "
        ">ext.cnf && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
        "-CAcreateserial -out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1";
    if (run_command(script) != 0) {
        throw std::runtime_error("openssl could not make the test certificates");
    }
    return files;
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, fs::path log_file)
    : log_file_(std::move(log_file)) {
    std::string program = QUILVANE_LEADERBOARD_BIN;
    // The argument list points into program and arguments, so both must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_file_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order: standard output goes to the log first, then standard error joins
    // it, so both land in one file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Throwing here also means the destructor never
    // runs for a child that was not started.
    if (rc != 0) {
        throw std::runtime_error("cannot start " + std::string(argv[0]));
    }
}

ServerProcess::~ServerProcess() {
    // A collected pid may already belong to another process, so it must not be killed. SIGKILL
    // cannot be caught, so the blocking wait after it comes to an end.
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ServerProcess::wait_until_listening(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try is a real connection that closes at once, so the server sees clients that send
        // nothing.
        if (RawConnection(port).connected()) {
            return true;
        }
        int status = 0;
        // A server that exits early ends the wait at once instead of using up the timeout. Its
        // status is dropped, so a later wait_for_exit returns nothing.
        if (!reaped_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Death by signal is reported as the shell does it: SIGTERM, 15, gives 143. An empty result means
// the timeout passed or the child had been collected before.
std::optional<int> ServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

void ServerProcess::send_signal(int signal_number) {
    if (!reaped_) {
        kill(pid_, signal_number);
    }
}

std::string ServerProcess::log() const {
    return read_file(log_file_);
}

std::vector<std::string> https_arguments(int port, const TestCertificates& certificates,
                                         const std::string& database) {
    return {"--port", std::to_string(port), "--bind", "127.0.0.1", "--cert",
            certificates.server_cert.string(), "--key", certificates.server_key.string(), "--db",
            database,
            // Rank a name at its first result, as the tests' single client is one network, and
            // hold none for review.
            "--confirm-networks", "1", "--new-names-per-day", "0", "--review-top", "0"};
}

RawConnection::RawConnection(int port) {
    // Close-on-exec keeps a server started later from inheriting the socket, which would hold the
    // connection open after this side closes it.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Failure is recorded as -1 and not thrown, because wait_until_listening expects refusals
    // while the server starts.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RawConnection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
        // closed connection would raise SIGPIPE and end the test program.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

namespace {

// True once the text holds a response's headers and the whole body they announce.
bool holds_complete_response(const std::string& text) {
    const auto end = text.find("\r\n\r\n");
    if (end == std::string::npos) {
        return false;
    }
    const auto key = text.find("Content-Length: ");
    // A match beyond the blank line belongs to the body and does not count as a header.
    if (key == std::string::npos || key > end) {
        return false;
    }
    // 16 is the length of "Content-Length: "; the number ends at the carriage return.
    const auto length = std::strtoull(text.c_str() + key + 16, nullptr, 10);
    return text.size() >= end + 4 + length;
}

}  // namespace

// Returns what has arrived when the response is complete, the peer closes, an error occurs or time
// runs out, so the text may be partial. Stopping at a complete response avoids waiting out the
// timeout on a connection kept open.
std::string RawConnection::receive_all(std::chrono::milliseconds timeout) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        if (holds_complete_response(received)) {
            break;
        }
    }
    return received;
}

// Discards whatever still arrives and waits for the end of the stream; a receive error such as a
// reset also counts as closed.
bool RawConnection::closed_by_peer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        if (recv(fd_, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
}

int status_of(const std::string& response) {
    // The status starts at offset 9, after "HTTP/1.1 ", and has three digits, hence 12. Anything
    // else gives 0, which is no HTTP status.
    if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) {
        return 0;
    }
    return std::atoi(response.substr(9, 3).c_str());
}

std::string body_of(const std::string& response) {
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

bool accepted(const std::string& answer) {
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so gives
    // false.
    const auto json = nlohmann::json::parse(answer, nullptr, false);
    // The id is tested for before it is read, since indexing a const object with an absent key is
    // undefined. The url must match it: id 7 needs /result/7.
    return json.is_object() && json.value("ok", false) && json.contains("id") &&
           json["id"].is_number_integer() &&
           json.value("url", "") == "/result/" + std::to_string(json["id"].get<std::int64_t>());
}

}  // namespace quilvane::test
