/*
 * Runs a small HTTPS server on the loopback address that answers from a test's script. An acceptor
 * thread polls the listening socket and starts one thread per connection, which does the
 * handshake, reads a request, records it and sends the scripted bytes. The mutex guards the stop
 * flag and the recorded requests, and a condition variable wakes connections that are deliberately
 * kept silent. Destruction sets the flag, wakes the waiters and joins the acceptor before the
 * connection threads.
 */
#include "tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quilvane::test {
namespace {

constexpr std::size_t kMaxRequestBytes = 1 << 20;

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};

// Loads the certificate and key from PEM into a new server context. The context takes its own
// references to both, so the local owners can release theirs on return.
std::unique_ptr<SSL_CTX, SslCtxFree> make_context(const TestCertificate& certificate) {
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    const std::unique_ptr<BIO, BioFree> cert_bio(BIO_new_mem_buf(
        certificate.cert_pem.data(), static_cast<int>(certificate.cert_pem.size())));
    const std::unique_ptr<BIO, BioFree> key_bio(
        BIO_new_mem_buf(certificate.key_pem.data(), static_cast<int>(certificate.key_pem.size())));
    const std::unique_ptr<X509, CertFree> cert(
        PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (!ctx || !cert || !key || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1) {
        throw std::runtime_error("test server: TLS context");
    }
    return ctx;
}

// Returns the announced body length, or 0 when the header is absent. The search runs on a
// lowercase copy because header names ignore case, and the leading line break keeps it from
// matching in the middle of another header's name.
std::size_t content_length(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    // The searched text is 17 characters long, so at + 17 is just past the colon; stoul skips the
    // space that usually follows.
    return static_cast<std::size_t>(std::stoul(head.substr(at + 17)));
}

// Reads one request; false when the client went away or sent too much.
bool read_request(SSL* ssl, ReceivedRequest& request) {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    // The limit is tested before completeness, so a request whose last read brings the data to 1
    // MiB or more is refused even if it is whole.
    while (data.size() < kMaxRequestBytes) {
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                request.head = data.substr(0, head_end + 4);
            }
        }
        // Completeness is tested before each read, because reading again after the last byte would
        // block. With a head of 100 bytes and a Content-Length of 20, the request is done once 120
        // bytes are held.
        if (head_end != std::string::npos &&
            data.size() >= request.head.size() + content_length(request.head)) {
            request.body = data.substr(request.head.size());
            return true;
        }
        const int read = SSL_read(ssl, buffer, sizeof buffer);
        if (read <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(read));
    }
    return false;
}

}  // namespace

ScriptedReply http_reply(int status, const std::string& body) {
    return {"HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
            false};
}

TlsTestServer::TlsTestServer(const TestCertificate& certificate, ReplyScript script,
                             Handshake handshake)
    : certificate_(certificate), script_(std::move(script)), handshake_(handshake) {
    // A client that hangs up while the server writes must not end the test run.
    signal(SIGPIPE, SIG_IGN);
    // Clients honour the proxy environment; the local server must be reached directly.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide.
    // getsockname then reads the chosen number back for port().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the new thread uses the listening socket at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
    {
        // The flag is set under the mutex so that a thread in wait_for_stop cannot miss the wakeup
        // between testing the flag and going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    // Only the acceptor adds to connections_, so the vector can be walked without the lock once
    // that thread has ended. Joining with the mutex held would deadlock with threads that still
    // need it.
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    close(listener_);
}

std::vector<ReceivedRequest> TlsTestServer::requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void TlsTestServer::accept_loop() {
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        // The 20 ms timeout brings the loop back to the stop flag even when no client connects; a
        // plain accept could block the destructor's join indefinitely.
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        // Bounds every blocking read of a connection thread.
        timeval limit{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] { serve(connection); });
    }
}

void TlsTestServer::wait_for_stop() {
    // Bounded, so that a client that never gives up cannot hold a test forever.
    std::unique_lock lock(mutex_);
    stop_signal_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
}

// Handles one connection and owns its socket: SSL_set_fd does not take over closing it, so both
// ways out close it explicitly. With Handshake::never the client is connected but gets no TLS
// bytes until the server stops or the wait runs out.
void TlsTestServer::serve(int socket) {
    if (handshake_ == Handshake::never) {
        wait_for_stop();
        close(socket);
        return;
    }
    const auto ctx = make_context(certificate_);
    const std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), socket);
    ReceivedRequest request;
    if (SSL_accept(ssl.get()) == 1 && read_request(ssl.get(), request)) {
        {
            // Recorded before the answer is sent, so a test that has received its reply will find
            // the request in requests(). The script then runs without the lock, and scripts of
            // parallel connections may overlap.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const ScriptedReply reply = script_(request);
        // An empty script answer sends nothing, since SSL_write is not defined for a length of
        // zero.
        if (!reply.bytes.empty()) {
            SSL_write(ssl.get(), reply.bytes.data(), static_cast<int>(reply.bytes.size()));
        }
        if (reply.hang) {
            wait_for_stop();
        } else {
            // Sends the TLS close notification, so the client can tell a finished stream from one
            // that broke off.
            SSL_shutdown(ssl.get());
        }
    }
    ERR_clear_error();
    close(socket);
}

}  // namespace quilvane::test
