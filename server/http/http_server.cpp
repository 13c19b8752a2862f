// The leaderboard's HTTP(S) front: Boost.Beast sessions over an Asio io_context, with the
// store calls on a thread pool of their own.
//
// Index of this file:
// [SECTION] Limits and TLS set-up
// [SECTION] HttpSession: one connection's requests and answers
// [SECTION] LeaderboardHttpServer::Impl: accepting and admitting connections
// [SECTION] LeaderboardHttpServer: bind, serve, stop

#include "server/http/http_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/connection_limits.h"
#include "server/http/http_routes.h"
#include "server/http/request_exchange.h"
#include "server/http/request_framing.h"
#include "server/http/request_reader.h"

namespace quilvane {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

//--------------------------------------------------------------------------------------------------
// [SECTION] Limits and TLS set-up
//--------------------------------------------------------------------------------------------------

// Refused connections get their answer quickly or not at all.
constexpr auto kRefusalDeadline = 2s;
constexpr auto kHandshakeDeadline = 10s;
constexpr auto kWriteDeadline = 10s;
// A file answer (an export) gets a second more for each this many bytes: a reader slower than
// that is cut off rather than holding its connection open for ever.
constexpr std::uintmax_t kSlowestReaderBytesPerSecond = 64 * 1024;
// After an answer that closes the connection, unread request bytes are drained this long,
// so that the client reads the answer instead of a reset.
constexpr auto kLingerDeadline = 2s;
constexpr std::size_t kLingerMaxBytes = 16 * 1024 * 1024;
constexpr unsigned kMaxRequestsPerConnection = 100;
// Threads that run store calls, which may wait for a disk flush or the database: as many
// submissions as these threads can be committed together.
constexpr std::size_t kStoreThreads = 64;
// From the moment a request has been read, the longest it waits for storage before it is
// answered 503: well within the 8 to 10 s clients commonly wait, so they hear why.
constexpr auto kStorageDeadline = 5s;
// Refusals in progress beyond the connection cap; past that, connections are closed at once.
constexpr std::size_t kRefusalSlack = 256;
// TLS 1.2 suites: forward secrecy (ECDHE) and authenticated encryption only; no static-RSA
// key exchange and no CBC. TLS 1.3's own suites all qualify and stay as OpenSSL sets them.
constexpr const char* kTls12CipherSuites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

void require_readable(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ServerStartError(std::string("cannot read ") + what + " " + path + ": " +
                               std::strerror(errno));
    }
}

std::string openssl_error() {
    const unsigned long code = ERR_get_error();
    if (code == 0) {
        return "unknown TLS error";
    }
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

std::unique_ptr<asio::ssl::context> make_tls_context(const ServerOptions& options) {
    require_readable(options.cert_file, "certificate file");
    require_readable(options.key_file, "key file");
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_set_cipher_list(native, kTls12CipherSuites) != 1) {
        throw ServerStartError("cannot set the TLS 1.2 cipher suites: " + openssl_error());
    }
    if (SSL_CTX_use_certificate_chain_file(native, options.cert_file.c_str()) != 1) {
        throw ServerStartError("cannot load certificate chain " + options.cert_file + ": " +
                               openssl_error());
    }
    if (SSL_CTX_use_PrivateKey_file(native, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw ServerStartError("cannot load private key " + options.key_file + ": " +
                               openssl_error());
    }
    if (SSL_CTX_check_private_key(native) != 1) {
        throw ServerStartError("the private key does not match the certificate: " +
                               openssl_error());
    }
    return context;
}

//--------------------------------------------------------------------------------------------------
// [SECTION] HttpSession: one connection's requests and answers
//--------------------------------------------------------------------------------------------------

// What a session needs of the server; outlives every session.
struct ServerContext {
    const ServerOptions& options;
    HttpRoutes& routes;
    ConnectionLimits& limits;
    asio::thread_pool& store_threads;
    asio::io_context& io;
    std::atomic<std::size_t>& refusals_in_progress;
};

// The refusal a connection gets instead of service, if any.
struct Refusal {
    int status = 0;
    const char* message = "";
};

// One connection, plain or TLS: reads requests one after another, each under a total
// deadline, and answers them; store calls run on the store threads, never on the I/O ones.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
  public:
    template <class... StreamArguments>
    HttpSession(ServerContext& server, std::string peer, bool counted_per_address, Refusal refusal,
                StreamArguments&&... stream_arguments)
        : server_(server),
          stream_(std::forward<StreamArguments>(stream_arguments)...),
          deadline_(stream_.get_executor()),
          peer_(std::move(peer)),
          counted_per_address_(counted_per_address),
          refusal_(refusal) {
        if (refusal_.status != 0) {
            ++server_.refusals_in_progress;
        }
    }

    ~HttpSession() {
        if (refusal_.status == 0) {
            server_.limits.release(peer_, counted_per_address_);
        } else {
            --server_.refusals_in_progress;
        }
    }

    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void start() {
        asio::dispatch(stream_.get_executor(),
                       [self = this->shared_from_this()] { self->begin(); });
    }

    // Ends a session that is waiting for a request that has not begun; one that is reading
    // or answering finishes its request first and then closes.
    void stop() {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->stopping_ = true;
            if (self->reading_ && self->reader_ && !self->request_begun()) {
                self->deadline_.cancel();
                beast::get_lowest_layer(self->stream_).cancel();
            }
        });
    }

  private:
    using Request = HttpRequest;
    using Response = HttpResponse;
    using FileResponse = http::response<http::file_body>;

    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    void begin() {
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(refusal_.status == 0 ? kHandshakeDeadline
                                                                                : kRefusalDeadline);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) {
                                            return self->close_now();
                                        }
                                        self->read_request();
                                    });
        } else {
            read_request();
        }
    }

    std::chrono::seconds request_deadline() const {
        return std::chrono::seconds(server_.options.request_timeout_seconds);
    }

    void read_request() {
        if (stopping_) {
            return close_now();
        }
        reader_.emplace();
        timed_out_ = false;
        reading_ = true;
        beast::get_lowest_layer(stream_).expires_never();
        // One clock for the whole of the request's headers and body, from the moment the
        // server waits for it: a client that trickles bytes gains nothing, as no read resets it.
        deadline_.expires_after(refusal_.status == 0 ? request_deadline() : kRefusalDeadline);
        deadline_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->timed_out_ = true;
                beast::get_lowest_layer(self->stream_).cancel();
            }
        });
        continue_reading();  // bytes already received come first
    }

    void continue_reading() {
        reader_->read(received_);
        switch (reader_->state()) {
            case ReadState::reading:
                return receive();
            case ReadState::read:
                return on_request(reader_->release());
            case ReadState::refused:
                return finish_reading([&] { answer_and_close(reader_->refusal()); });
            case ReadState::ended:
                return finish_reading([&] { close_now(); });
        }
    }

    template <class Then>
    void finish_reading(Then then) {
        reading_ = false;
        deadline_.cancel();
        then();
    }

    void receive() {
        stream_.async_read_some(
            asio::buffer(receive_bytes_),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                self->received_.append(self->receive_bytes_.data(), bytes);
                self->on_received(ec);
            });
    }

    bool request_begun() const { return reader_->begun(); }

    void on_received(beast::error_code ec) {
        if (timed_out_) {
            reading_ = false;
            // Silence on an idle connection is no request; a request begun and not finished is.
            if (request_begun()) {
                return answer_and_close(json_error(
                    408, "request not complete within " +
                             std::to_string(server_.options.request_timeout_seconds) + " s"));
            }
            return close_now();
        }
        if (ec == asio::error::eof) {
            reader_->read(received_);
            reader_->end_of_stream();
            return continue_reading();
        }
        if (ec) {
            // Cancelled by stop(), or the connection broke: there is no one to answer.
            return finish_reading([&] { close_now(); });
        }
        continue_reading();
    }

    void on_request(Request request) {
        reading_ = false;
        deadline_.cancel();
        const bool head = request.method() == http::verb::head;
        if (refusal_.status != 0) {
            return answer_and_close(json_error(refusal_.status, refusal_.message), head);
        }
        if (auto refusal = framing_refusal(request)) {
            return answer_and_close(std::move(*refusal), head);
        }
        ++requests_;
        const bool keep_alive =
            request.keep_alive() && !stopping_ && requests_ < kMaxRequestsPerConnection;
        const unsigned version = request.version();
        const Deadline storage_deadline = deadline_in(kStorageDeadline);
        // The store may wait for a flush or the network: off the I/O threads.
        asio::post(
            server_.store_threads, [self = this->shared_from_this(), request = std::move(request),
                                    work = asio::make_work_guard(server_.io), keep_alive, version,
                                    head, storage_deadline]() mutable {
                ApiReply reply = routed_answer(self->server_.routes, request, self->peer_,
                                               self->server_.options, storage_deadline);
                asio::post(self->stream_.get_executor(),
                           [self, reply = std::move(reply), keep_alive, version, head]() mutable {
                               self->write(std::move(reply), keep_alive, version, head);
                           });
            });
    }

    void answer_and_close(ApiReply reply, bool head = false) {
        write(std::move(reply), false, 11, head);
    }

    // An answer to HEAD carries the headers of the answer to GET, never its body.
    void write(ApiReply reply, bool keep_alive, unsigned version, bool head) {
        const unsigned http_version = version == 10 ? 10 : 11;
        if (!reply.body_file.empty()) {
            // A file (an export) is sent as it is read, never held in memory whole.
            auto response = std::make_shared<FileResponse>(static_cast<http::status>(reply.status),
                                                           http_version);
            beast::error_code ec;
            response->body().open(reply.body_file.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                set_answer_headers(*response, reply);
                response->keep_alive(keep_alive);
                response->prepare_payload();
                const auto size = response->body().size();
                return send(
                    std::move(response), keep_alive, head,
                    kWriteDeadline + std::chrono::seconds(size / kSlowestReaderBytesPerSecond));
            }
            reply = json_error(503, "the export cannot be read, try again");
        }
        send(std::make_shared<Response>(response_of(std::move(reply), keep_alive, http_version)),
             keep_alive, head, kWriteDeadline);
    }

    template <class Message>
    void send(std::shared_ptr<Message> response, bool keep_alive, bool head,
              std::chrono::seconds deadline) {
        beast::get_lowest_layer(stream_).expires_after(deadline);
        using Serializer =
            http::response_serializer<typename Message::body_type, typename Message::fields_type>;
        auto serializer = std::make_shared<Serializer>(*response);
        auto done = [self = this->shared_from_this(), response, serializer, keep_alive](
                        beast::error_code ec, std::size_t) {
            if (ec) {
                return self->close_now();
            }
            if (keep_alive) {
                return self->read_request();
            }
            self->close_gracefully();
        };
        if (head) {
            http::async_write_header(stream_, *serializer, std::move(done));
        } else {
            http::async_write(stream_, *serializer, std::move(done));
        }
    }

    void close_gracefully() {
        auto& lowest = beast::get_lowest_layer(stream_);
        lowest.expires_after(kLingerDeadline);
        if constexpr (kTls) {
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->close_now(); });
        } else {
            beast::error_code ignored;
            lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    // Reads and drops what the client still sends until it closes, the linger time ends or
    // enough has been dropped.
    void drain() {
        auto& lowest = beast::get_lowest_layer(stream_);
        lowest.async_read_some(
            asio::buffer(drain_buffer_),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                self->drained_ += bytes;
                if (ec || self->drained_ > kLingerMaxBytes) {
                    return self->close_now();
                }
                self->drain();
            });
    }

    void close_now() {
        deadline_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().close(ignored);
    }

    ServerContext& server_;
    Stream stream_;
    asio::steady_timer deadline_;
    std::optional<RequestReader> reader_;
    std::string received_;  // bytes received and not yet read as a request
    std::array<char, 4096> receive_bytes_{};
    std::string peer_;
    bool counted_per_address_;
    Refusal refusal_;
    unsigned requests_ = 0;
    bool timed_out_ = false;
    bool reading_ = false;
    bool stopping_ = false;
    std::size_t drained_ = 0;
    std::array<char, 4096> drain_buffer_{};
};

}  // namespace

//--------------------------------------------------------------------------------------------------
// [SECTION] LeaderboardHttpServer::Impl: accepting and admitting connections
//--------------------------------------------------------------------------------------------------

struct LeaderboardHttpServer::Impl {
    ServerOptions options;
    HttpRoutes routes;
    ConnectionLimits limits;
    std::unique_ptr<asio::ssl::context> tls;
    asio::io_context io;
    asio::thread_pool store_threads{kStoreThreads};
    std::atomic<std::size_t> refusals_in_progress{0};
    ServerContext context{options, routes, limits, store_threads, io, refusals_in_progress};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    std::atomic<bool> running{false};
    std::atomic<bool> stop_requested{false};
    // Admitted sessions by weak reference, so that a stop can reach the idle ones.
    struct LiveSession {
        std::weak_ptr<void> session;
        std::function<void()> stop;
    };
    std::mutex sessions_mutex;
    std::vector<LiveSession> live_sessions;

    Impl(const ServerOptions& server_options, LeaderboardApi& api)
        : options(server_options),
          routes(api),
          limits(static_cast<std::size_t>(options.max_connections),
                 static_cast<std::size_t>(options.max_connections_per_address)) {
        if (!options.plain_http) {
            tls = make_tls_context(options);
        }
    }

    void accept() {
        acceptor.async_accept(
            asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
                    return;
                }
                if (ec) {
                    // Out of descriptors, most likely: wait for connections to end rather than
                    // spin.
                    accept_pause.expires_after(100ms);
                    accept_pause.async_wait([this](beast::error_code) { accept(); });
                    return;
                }
                admit(std::move(socket));
                accept();
            });
    }

    void admit(tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec) {
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        std::string peer = remote.address().to_string();
        // Behind a proxy on loopback every client shares the proxy's address.
        const bool counted_per_address = !(options.plain_http && is_loopback(peer));
        Refusal refusal;
        switch (limits.admit(peer, counted_per_address)) {
            case ConnectionLimits::Admission::admitted:
                break;
            case ConnectionLimits::Admission::server_full:
                refusal = {503, "the server is busy, try again in a few seconds"};
                break;
            case ConnectionLimits::Admission::address_full:
                refusal = {429, "too many connections from this address"};
                break;
        }
        if (refusal.status != 0 && refusals_in_progress.load() >= kRefusalSlack) {
            return;  // the socket closes here: too many to answer even a refusal
        }
        if (tls) {
            start_session(std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
                              context, std::move(peer), counted_per_address, refusal,
                              std::move(socket), *tls),
                          refusal);
        } else {
            start_session(
                std::make_shared<HttpSession<beast::tcp_stream>>(
                    context, std::move(peer), counted_per_address, refusal, std::move(socket)),
                refusal);
        }
    }

    template <class Session>
    void start_session(std::shared_ptr<Session> session, Refusal refusal) {
        if (refusal.status == 0) {
            const std::lock_guard lock(sessions_mutex);
            std::erase_if(live_sessions,
                          [](const LiveSession& entry) { return entry.session.expired(); });
            live_sessions.push_back({session, [weak = std::weak_ptr<Session>(session)] {
                                         if (auto alive = weak.lock()) {
                                             alive->stop();
                                         }
                                     }});
        }
        session->start();
    }

    void stop_all_sessions() {
        const std::lock_guard lock(sessions_mutex);
        for (auto& entry : live_sessions) {
            entry.stop();
        }
    }
};

//--------------------------------------------------------------------------------------------------
// [SECTION] LeaderboardHttpServer: bind, serve, stop
//--------------------------------------------------------------------------------------------------

LeaderboardHttpServer::LeaderboardHttpServer(const ServerOptions& options, LeaderboardApi& api)
    : impl_(std::make_unique<Impl>(options, api)) {}

LeaderboardHttpServer::~LeaderboardHttpServer() {
    impl_->store_threads.join();
}

void LeaderboardHttpServer::bind() {
    const std::string address = effective_bind_address(impl_->options);
    auto fail = [&](const beast::error_code& ec) {
        return ServerStartError("cannot listen on " + address + " port " +
                                std::to_string(impl_->options.port) + ": " + ec.message());
    };
    beast::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        throw fail(ec);
    }
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(impl_->options.port));
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        // Only SO_REUSEADDR: never SO_REUSEPORT, which would let a second server share a port
        // that is already in use.
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
        throw fail(ec);
    }
}

void LeaderboardHttpServer::serve() {
    Impl& impl = *impl_;
    impl.running = true;
    if (impl.stop_requested) {
        impl.running = false;
        return;
    }
    impl.accept();
    const unsigned io_threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < io_threads; ++i) {
        helpers.emplace_back([&impl] { impl.io.run(); });
    }
    // Runs until the acceptor has closed and every session has ended.
    impl.io.run();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    impl.running = false;
}

void LeaderboardHttpServer::stop() {
    Impl& impl = *impl_;
    impl.stop_requested = true;
    asio::post(impl.io, [&impl] {
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        impl.accept_pause.cancel();
        impl.stop_all_sessions();
    });
}

bool LeaderboardHttpServer::is_running() const {
    return impl_->running;
}

}  // namespace quilvane
