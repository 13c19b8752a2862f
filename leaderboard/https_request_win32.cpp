// The HTTPS exchange on WinINet: root handle, connection and request, each
// closed by its owner in reverse order of opening.

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "leaderboard/https_request.h"

namespace quilvane {
namespace {

// Performs one blocking HTTPS exchange and returns the body of a 200 answer; failures to open,
// connect or send, and other statuses, are thrown as std::runtime_error with a readable text.
// Root, connection and request handles are opened in that order, each under the one before. A stop
// request closes the root from the requesting thread, which makes a call blocked here fail.
// Timeouts go on the root before the connection is opened, so that the handles below inherit them.
constexpr DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE;
constexpr DWORD kReadChunk = 4096;

// Owns one WinINet handle. close() may come from another thread while a call
// on the handle blocks (a stop request): WinINet then ends that call with an
// error, and the handle is closed exactly once.
class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() { close(); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    HINTERNET get() const { return handle_.load(); }
    explicit operator bool() const { return handle_.load() != nullptr; }
    // The exchange hands the handle to whichever caller comes first; a later one, such as the
    // destructor after an explicit close, sees null and does nothing.
    void close() {
        if (HINTERNET handle = handle_.exchange(nullptr); handle != nullptr) {
            InternetCloseHandle(handle);
        }
    }

  private:
    std::atomic<HINTERNET> handle_;
};

// Drops trailing zeros: 1500 ms gives "1.5 s", 10000 ms gives "10 s".
std::string seconds_text(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

// Why the request got no answer, from WinINet's error code, in the user's terms.
std::string send_failure_cause(DWORD error, const HttpsRequest& request) {
    const std::string& host = request.endpoint.host;
    const std::string server = host + ":" + std::to_string(request.endpoint.port);
    switch (error) {
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return "could not find the host " + host;
        case ERROR_INTERNET_CANNOT_CONNECT:
            return "could not connect to " + server + ": connection refused or unreachable";
        case ERROR_INTERNET_TIMEOUT:
            // The error code does not tell which limit ran out, so the text names the longer: with
            // 5 s to connect and 15 s to receive it says "within 15 s".
            return "no answer from " + server + " within " +
                   seconds_text(std::max(request.timeouts.connect, request.timeouts.receive));
        case ERROR_INTERNET_INVALID_CA:
            return "certificate verify failed: the certificate's issuer is not trusted";
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
            return "host name mismatch: the certificate of " + server + " is not for " + host;
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
            return "certificate verify failed: the certificate has expired or is not valid yet";
        case ERROR_INTERNET_SEC_CERT_REVOKED:
            return "certificate verify failed: the certificate has been revoked";
        case ERROR_INTERNET_SEC_CERT_ERRORS:
        case ERROR_INTERNET_SEC_INVALID_CERT:
            return "certificate verify failed: the certificate is not valid";
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return "TLS handshake failed with " + server;
        case ERROR_INTERNET_CONNECTION_RESET:
        case ERROR_INTERNET_CONNECTION_ABORTED:
            return "the connection to " + server + " broke";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "the server's answer is not HTTP";
        case ERROR_INTERNET_OPERATION_CANCELLED:
            return "cancelled";
        default:
            return "WinINet error " + std::to_string(error);
    }
}

void set_timeout(HINTERNET root, DWORD option, std::chrono::milliseconds timeout) {
    DWORD value = static_cast<DWORD>(timeout.count());
    InternetSetOptionA(root, option, &value, sizeof value);
}

}  // namespace

std::string perform_https_request(const HttpsRequest& request) {
    InternetHandle root(
        InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) {
        throw std::runtime_error(kOpenFailed);
    }
    // Closing the root handle abandons everything opened under it.
    const std::stop_callback abandon(request.stop, [&root] { root.close(); });
    // If the stop came before the callback was registered, the callback has already run inside its
    // own constructor and the root is null; leaving here keeps that null handle out of the calls
    // below.
    if (request.stop.stop_requested()) {
        throw std::runtime_error(kOpenFailed);
    }
    set_timeout(root.get(), INTERNET_OPTION_CONNECT_TIMEOUT, request.timeouts.connect);
    set_timeout(root.get(), INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, request.timeouts.receive);

    // For HTTP this only prepares a handle. The network is first used when the request is sent, so
    // a refused connection is reported there, through send_failure_cause.
    InternetHandle connection(InternetConnectA(root.get(), request.endpoint.host.c_str(),
                                               request.endpoint.port, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        throw std::runtime_error(kConnectFailed);
    }
    InternetHandle http_request(HttpOpenRequestA(connection.get(), request.verb,
                                                 request.path.c_str(), nullptr, nullptr, nullptr,
                                                 kRequestFlags, 0));
    if (!http_request) {
        throw std::runtime_error(kOpenRequestFailed);
    }

    BOOL sent = FALSE;
    // A null body sends no extra header, while an empty but non-null one still announces JSON.
    // WinINet only reads the buffer, hence the const_cast.
    if (request.body == nullptr) {
        sent = HttpSendRequestA(http_request.get(), nullptr, 0, nullptr, 0);
    } else {
        sent = HttpSendRequestA(
            http_request.get(), kJsonContentTypeHeader,
            static_cast<DWORD>(std::char_traits<char>::length(kJsonContentTypeHeader)),
            const_cast<char*>(request.body->data()), static_cast<DWORD>(request.body->size()));
    }
    if (!sent) {
        // Read before any string is built, since later calls may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        throw std::runtime_error(std::string(kSendFailed) + ": " +
                                 send_failure_cause(error, request));
    }

    // Starts at 0 so that a query that delivers no status fails the check for 200 below.
    DWORD status = 0;
    DWORD status_size = sizeof status;
    HttpQueryInfoA(http_request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                   &status_size, nullptr);
    if (status != 200) {
        throw std::runtime_error(http_status_message(status));
    }

    std::string body;
    char chunk[kReadChunk];
    DWORD read = 0;
    // A successful read of zero bytes marks the end. Appending by count keeps zero bytes inside
    // the answer; 10000 bytes need at least three reads that carry data.
    while (InternetReadFile(http_request.get(), chunk, kReadChunk, &read) && read > 0) {
        body.append(chunk, read);
    }
    http_request.close();
    connection.close();
    root.close();
    return body;
}

}  // namespace quilvane
