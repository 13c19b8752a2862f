/*
 * Puts a LeaderboardApi on the network through cpp-httplib, over TLS or plain HTTP as the options
 * say. Construction loads the certificate and key and registers the routes; bind() then claims the
 * port, serve() blocks handling requests, and stop() ends it. Each route handler turns the
 * library's request into a call on the API and copies the ApiReply back. Handlers run on several
 * worker threads at once and share the one API object.
 */
#include "server/http_server.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quilvane {

namespace {

// Enough workers that a few slow clients cannot starve everyone else.
constexpr std::size_t kWorkerThreads = 32;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kWriteTimeoutSeconds = 5;
constexpr std::size_t kMaxForwardedAddressBytes = 64;

// Tried before OpenSSL opens the same file, so that a wrong path or missing permission is reported
// with the file's name and the system's reason.
void require_readable(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ServerStartError(std::string("cannot read ") + what + " " + path + ": " +
                               std::strerror(errno));
    }
}

// Takes the oldest error off this thread's OpenSSL queue, so it has to run right after the call
// that failed and on the same thread.
std::string openssl_error() {
    const unsigned long code = ERR_get_error();
    if (code == 0) {
        return "unknown TLS error";
    }
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

std::unique_ptr<httplib::Server> make_tls_server(const ServerOptions& options) {
    require_readable(options.cert_file, "certificate file");
    require_readable(options.key_file, "key file");
    // The callback below runs inside the SSLServer constructor, so it may write to this local by
    // reference. It can only return false; the text is kept here for the exception.
    std::string failure;
    auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
        SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
        SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        if (SSL_CTX_use_certificate_chain_file(&context, options.cert_file.c_str()) != 1) {
            failure = "cannot load certificate chain " + options.cert_file + ": " + openssl_error();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(&context, options.key_file.c_str(), SSL_FILETYPE_PEM) !=
            1) {
            failure = "cannot load private key " + options.key_file + ": " + openssl_error();
            return false;
        }
        if (SSL_CTX_check_private_key(&context) != 1) {
            failure = "the private key does not match the certificate: " + openssl_error();
            return false;
        }
        return true;
    });
    // failure is still empty when setup failed outside the three checks in the callback; the
    // OpenSSL queue is then the only source of a reason.
    if (!server->is_valid()) {
        throw ServerStartError(failure.empty() ? "cannot set up TLS: " + openssl_error() : failure);
    }
    return server;
}

// Compares text, not parsed addresses. The last form is how an IPv4 loopback peer appears on an
// IPv6 socket that also accepts IPv4.
bool is_loopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
}

// Behind a reverse proxy on loopback every peer is the proxy; the proxy appends the real
// client as the last X-Forwarded-For entry, so that one (and only that one) is trusted.
std::string client_address(const httplib::Request& request, bool behind_proxy) {
    if (behind_proxy && is_loopback(request.remote_addr) && request.has_header("X-Forwarded-For")) {
        std::string forwarded = request.get_header_value("X-Forwarded-For");
        const auto comma = forwarded.rfind(',');
        if (comma != std::string::npos) {
            // For "a, b" this leaves " b", and the trimming below makes it "b". Without a comma
            // the whole value is the entry.
            forwarded.erase(0, comma + 1);
        }
        const auto first = forwarded.find_first_not_of(' ');
        const auto last = forwarded.find_last_not_of(' ');
        // An entry that is blank, as after a trailing comma, or longer than the limit is ignored,
        // and the peer's own address is used.
        if (first != std::string::npos) {
            forwarded = forwarded.substr(first, last - first + 1);
            if (forwarded.size() <= kMaxForwardedAddressBytes) {
                return forwarded;
            }
        }
    }
    return request.remote_addr;
}

void write_reply(httplib::Response& response, const ApiReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type);
}

}  // namespace

// Route handlers capture this, so an Impl must stay at one address; the unique_ptr that owns it
// sees to that. The options are copied, but api is a reference and must outlive the server.
struct LeaderboardHttpServer::Impl {
    ServerOptions options;
    LeaderboardApi& api;
    // Declared last, so it is destroyed first, while the options and api its handlers use still
    // exist.
    std::unique_ptr<httplib::Server> server;

    Impl(const ServerOptions& server_options, LeaderboardApi& leaderboard_api)
        : options(server_options), api(leaderboard_api) {
        server =
            options.plain_http ? std::make_unique<httplib::Server>() : make_tls_server(options);
        configure();
    }

    void configure() {
        httplib::Server& s = *server;
        // The library takes ownership of the pool. A kept-alive connection holds its worker
        // between requests, which is why the idle timeout and request count below are bounded.
        s.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        // Only SO_REUSEADDR: the library's default would also set SO_REUSEPORT, which lets a
        // second server share a port that is already in use.
        s.set_socket_options([](socket_t sock) {
            // Lets a restarted server bind while connections of the previous run are still in
            // TIME_WAIT.
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Headers and body leave in separate writes; without this, Nagle's algorithm and the
        // peer's delayed acknowledgement hold every keep-alive answer for about 40 ms.
        s.set_tcp_nodelay(true);
        s.set_payload_max_length(kMaxBodyBytes);
        s.set_read_timeout(kReadTimeoutSeconds, 0);
        s.set_write_timeout(kWriteTimeoutSeconds, 0);
        s.set_keep_alive_max_count(100);
        s.set_keep_alive_timeout(5);
        // The page has its styles in a style element, hence 'unsafe-inline' for styles. Everything
        // else is blocked by default-src, so a script, image or font added to the page would not
        // load until this policy allows it.
        s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                               {"Content-Security-Policy",
                                "default-src 'none'; style-src 'unsafe-inline'; "
                                "frame-ancestors 'none'"},
                               {"Cache-Control", "no-store"}});

        // The pattern is a regular expression; without the backslash the dot would match any
        // character.
        s.Get(R"(/api\.php)", [this](const httplib::Request& request, httplib::Response& out) {
            std::optional<std::string> type;
            // Keeps an absent type apart from an empty one: absent stays nullopt.
            if (request.has_param("type")) {
                type = request.get_param_value("type");
            }
            write_reply(out, api.get_ranking(type));
        });
        s.Post(R"(/api\.php)", [this](const httplib::Request& request, httplib::Response& out) {
            write_reply(
                out, api.post_submission(request.body, client_address(request, options.plain_http),
                                         RateLimiter::Clock::now()));
        });
        s.Get("/", [this](const httplib::Request&, httplib::Response& out) {
            write_reply(out, api.page());
        });
        // The library's own refusals (unknown path, oversized body, bad request line) carry
        // no body; give them a JSON one like every other error.
        s.set_error_handler([](const httplib::Request&, httplib::Response& out) {
            // The API's own error replies pass through here too; they already have a body and must
            // not be overwritten. Only the body is filled in, the status stays.
            if (out.body.empty()) {
                const char* message = out.status == 404   ? "not found"
                                      : out.status == 413 ? "body larger than 4096 bytes"
                                                          : "bad request";
                write_reply(out, json_error(out.status, message));
            }
        });
        // The API turns StoreError into a reply itself, so this handles other exceptions and tells
        // the client nothing of their text.
        s.set_exception_handler(
            [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
                write_reply(out, json_error(500, "internal error"));
            });
    }
};

LeaderboardHttpServer::LeaderboardHttpServer(const ServerOptions& options, LeaderboardApi& api)
    : impl_(std::make_unique<Impl>(options, api)) {}

// Defined here because unique_ptr can only destroy Impl where its full type is known.
LeaderboardHttpServer::~LeaderboardHttpServer() = default;

void LeaderboardHttpServer::bind() {
    const std::string address = effective_bind_address(impl_->options);
    // The library can fail without setting errno, for instance when the address does not resolve;
    // clearing it first keeps a stale value out of the message.
    errno = 0;
    if (!impl_->server->bind_to_port(address, impl_->options.port)) {
        // Saved before the message is built, since the string work could change errno.
        const int error = errno;
        throw ServerStartError("cannot listen on " + address + " port " +
                               std::to_string(impl_->options.port) + ": " +
                               (error != 0 ? std::strerror(error) : "address not available"));
    }
}

// Must follow a successful bind(). It returns once the server stops, so stop() has to come from
// another thread or a handler.
void LeaderboardHttpServer::serve() {
    impl_->server->listen_after_bind();
}

void LeaderboardHttpServer::stop() {
    impl_->server->stop();
}

bool LeaderboardHttpServer::is_running() const {
    return impl_->server->is_running();
}

}  // namespace quilvane
