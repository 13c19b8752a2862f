#pragma once

// A loopback TCP port that completes connections (the kernel's backlog does)
// but never accepts or answers them: a request to it stays in progress until
// its client gives up or abandons it.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>

namespace quilvane::test {

class SilentListener {
  public:
    SilentListener() {
#ifdef _WIN32
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("cannot start Winsock");
        }
#endif
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto length = static_cast<Length>(sizeof address);
        if (socket_ == kNoSocket ||
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close_socket();
            throw std::runtime_error("cannot open a loopback listener");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        close_socket();
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const {
        return port_;
    }

  private:
#ifdef _WIN32
    using Socket = SOCKET;
    using Length = int;
    static constexpr Socket kNoSocket = INVALID_SOCKET;
    void close_socket() {
        if (socket_ != kNoSocket) {
            ::closesocket(socket_);
        }
        WSACleanup();
    }
#else
    using Socket = int;
    using Length = socklen_t;
    static constexpr Socket kNoSocket = -1;
    void close_socket() {
        if (socket_ != kNoSocket) {
            ::close(socket_);
        }
    }
#endif

    Socket socket_ = kNoSocket;
    std::uint16_t port_ = 0;
};

}  // namespace quilvane::test
