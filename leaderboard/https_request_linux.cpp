// The HTTPS exchange on libcurl: one easy handle per call, driven through a
// multi handle so that the receive time-out can be measured between bytes.

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "leaderboard/https_request.h"

namespace quilvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// These deleters tie each C handle to its own release function, so every early throw below frees
// what was already made.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct BioCleanup {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Cleanup {
    void operator()(X509* cert) const { X509_free(cert); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
using HeaderList = std::unique_ptr<curl_slist, SlistCleanup>;

// Keeps the easy handle in the multi handle for the duration of the exchange;
// libcurl requires the removal before either handle is cleaned up.
class MultiMembership {
  public:
    MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~MultiMembership() {
        // Only a handle that was really added may be removed, so a failed add leaves nothing to
        // undo.
        if (added_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    // A copy would remove the same handle a second time.
    MultiMembership(const MultiMembership&) = delete;
    MultiMembership& operator=(const MultiMembership&) = delete;
    bool added() const { return added_; }

  private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

// What the callbacks learn while the answer arrives.
struct Exchange {
    // Lets the header callback ask libcurl for the status code.
    CURL* easy = nullptr;
    std::string body;
    // Stays 0 until the final header block is complete; interim 1xx codes are not stored.
    long status = 0;
    bool headers_done = false;  // the final (non-1xx) header block is complete
    // Moved forward by every header line and body chunk, and restarted when the TLS handshake
    // ends. The receive time-out is measured from here.
    Clock::time_point last_activity = Clock::now();
    // libcurl writes into this array directly, so the Exchange must not move or go away during the
    // transfer. It stays empty when libcurl has no detail to give.
    char error_text[CURL_ERROR_SIZE] = {};  // libcurl's detail of a failure
};

// How a transfer that delivered no answer ended.
enum class Ending { finished, stalled, stopped };

// The function-local static makes the first caller run the initialisation while other threads wait
// for it to finish.
void ensure_curl_initialised() {
    // curl_global_init must run once before handles are used on several threads.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// libcurl calls this for each header line, including the status line and the closing blank line.
// The data has no terminating zero, so its length must travel with it.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.last_activity = Clock::now();
    long code = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &code);
    const HeaderProgress progress = after_header_line(std::string_view(data, length), code);
    if (progress == HeaderProgress::reading) {
        return length;
    }
    // Stored before the return below can abort the transfer. For a 404 the caller then finds
    // headers_done set and status 404, and reports "HTTP 404" instead of a broken transfer.
    exchange.status = code;
    exchange.headers_done = true;
    // Anything but 200 fails without its body: stop the transfer here.
    return progress == HeaderProgress::accepted ? length : 0;
}

// Must return the full length, since libcurl treats a smaller count as a write error. Each chunk
// renews last_activity, so a slow answer may take longer in total than the receive time-out as
// long as no single gap reaches it.
size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.last_activity = Clock::now();
    exchange.body.append(data, length);
    return length;
}

// Adds the certificates of a PEM file to the trust store libcurl has set up
// from the system's certificates.
CURLcode trust_extra_certificates(CURL*, void* ssl_ctx, void* user) {
    // The pointer is the endpoint's ca_file, registered in configure_request; the string has to
    // live until the handshake is over.
    const auto& pem_path = *static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    const std::unique_ptr<BIO, BioCleanup> file(BIO_new_file(pem_path.c_str(), "r"));
    if (store == nullptr || !file) {
        // OpenSSL queues errors per thread. Left there, this one could be taken for the cause of a
        // later TLS failure.
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    int added = 0;
    while (true) {
        // Returns null at the end of the file as well as on a bad block, so either one ends the
        // loop.
        const std::unique_ptr<X509, X509Cleanup> cert(
            PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
        if (!cert) {
            break;
        }
        // The store takes its own reference, so freeing cert at the end of the round is fine.
        X509_STORE_add_cert(store, cert.get());  // fails only for a duplicate
        // Duplicates count too: a file whose certificates the system already trusts is still
        // accepted.
        ++added;
    }
    // Running past the last certificate leaves a "no start line" error in the queue even on
    // success.
    ERR_clear_error();
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The server's address; a bad host name or port fails like a connection that
// cannot be made.
UrlHandle make_url(const HttpsRequest& request) {
    UrlHandle url(curl_url());
    if (!url) {
        throw std::runtime_error(kConnectFailed);
    }
    const std::string& host = request.endpoint.host;
    // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]", while "[::1]" and plain
    // names stay as they are. Finding a colon also proves the host is not empty before front() is
    // called.
    const std::string url_host =
        host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    const std::string port = std::to_string(request.endpoint.port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, url_host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK) {
        throw std::runtime_error(kConnectFailed);
    }
    const std::string& path = request.path;
    // "/list?n=5" splits into the path "/list" and the query "n=5", because libcurl takes the
    // query without its question mark. With no '?' the position is npos and substr returns the
    // whole text.
    const size_t query_start = path.find('?');
    const std::string object = path.substr(0, query_start);
    // Flags of 0 ask for no URL-encoding, so the caller must pass a path and query that are
    // already encoded.
    bool ok = curl_url_set(url.get(), CURLUPART_PATH, object.c_str(), 0) == CURLUE_OK;
    if (ok && query_start != std::string::npos) {
        const std::string query = path.substr(query_start + 1);
        ok = curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0) == CURLUE_OK;
    }
    if (!ok) {
        throw std::runtime_error(kOpenRequestFailed);
    }
    return url;
}

// Only the headers the exchange needs: libcurl's default Accept and Expect are
// removed; a POST carries its content type.
HeaderList make_headers(bool is_post) {
    HeaderList list;
    const auto add = [&list](const char* header) {
        // On failure curl_slist_append returns null and leaves the old list alone. The list
        // therefore still owns it at the throw and frees it.
        curl_slist* extended = curl_slist_append(list.get(), header);
        if (extended == nullptr) {
            throw std::runtime_error(kOpenRequestFailed);
        }
        (void)list.release();
        // The extended list starts with the same first node. Ownership had to be released
        // beforehand, or reset would free the very list it is being given.
        list.reset(extended);
    };
    // A name and colon without a value is how libcurl is told to leave a default header out.
    add("Accept:");
    add("Expect:");
    if (is_post) {
        // Without this line libcurl would label the POST as form data.
        add("Content-Type: application/json");
    }
    return list;
}

// libcurl keeps pointers to the URL handle, the header list, the exchange and the POST body
// without copying them. The caller must keep all of them alive until the transfer has ended.
bool configure_request(CURL* easy, const HttpsRequest& request, CURLU* url, curl_slist* headers,
                       Exchange& exchange) {
    const bool is_post = request.body != nullptr;
    // The chain stops at the first option that fails. PATH_AS_IS keeps libcurl from folding "/../"
    // in the path, NOSIGNAL keeps it from using signals, which do not suit worker threads, and
    // VERIFYHOST needs the value 2 to compare the certificate's name with the host.
    bool ok = curl_easy_setopt(easy, CURLOPT_CURLU, url) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(request.timeouts.connect.count())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_bytes) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange.error_text) == CURLE_OK;
    // Without a CA file the callback is not installed, and the system's certificates alone decide.
    if (ok && !request.endpoint.ca_file.empty()) {
        ok = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, trust_extra_certificates) ==
                 CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &request.endpoint.ca_file) == CURLE_OK;
    }
    if (ok && is_post) {
        // The size is given explicitly because libcurl would otherwise measure the body with
        // strlen and stop at a zero byte.
        ok = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request.body->size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data()) == CURLE_OK;
    } else if (ok) {
        ok = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    return ok;
}

// Runs the transfer until it ends, the answer stalls for the receive time-out
// or a stop is requested. The connect time-out (TLS handshake included) is
// libcurl's. `result` is libcurl's outcome of a transfer that finished.
Ending drive_transfer(CURLM* multi, CURL* easy, Exchange& exchange, milliseconds receive_timeout,
                      const std::stop_token& stop, CURLcode& result) {
    bool connected = false;
    result = CURLE_OK;
    // Checked once per round. A round waits at most 100 ms in the poll, which bounds how long a
    // stop request goes unnoticed.
    while (!stop.stop_requested()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // The multi interface has its own error type, so its failures are mapped to one
            // general easy code, which failure_cause handles in its default case.
            result = CURLE_OUT_OF_MEMORY;
            return Ending::finished;
        }
        // The multi handle holds a single transfer, so zero running means this one is over. Its
        // result is available only from the message queue.
        if (running == 0) {
            int left = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                }
            }
            return Ending::finished;
        }
        // Read after curl_multi_perform, whose callbacks may just have renewed last_activity, so
        // the idle time cannot come out negative.
        const Clock::time_point now = Clock::now();
        if (!connected) {
            curl_off_t connect_time = 0;
            // Stays 0 until the TLS handshake is complete. Until then only libcurl's connect
            // time-out applies.
            curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &connect_time);
            if (connect_time > 0) {
                connected = true;
                // Restarts the idle clock, so time spent connecting is not charged to the receive
                // time-out.
                exchange.last_activity = now;
            }
        }
        milliseconds wait{100};
        if (connected) {
            const auto idle =
                std::chrono::duration_cast<milliseconds>(now - exchange.last_activity);
            if (idle >= receive_timeout) {
                return Ending::stalled;
            }
            // Shortens the last wait so the time-out is noticed on time: with 10000 ms allowed and
            // 9950 ms idle it waits 50 ms, not 100. Idle is below the limit here, so the wait is
            // at least 1 ms.
            wait = std::min(wait, receive_timeout - idle);
        }
        // Returns early when the socket has something to do, so the wait does not slow down an
        // active transfer.
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
            CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            return Ending::finished;
        }
    }
    return Ending::stopped;
}

std::string seconds_text(milliseconds duration) {
    char text[32];
    // %g drops trailing zeros: 10000 ms gives "10 s" and 1500 ms gives "1.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

// libcurl's detail after its own prefix ("SSL certificate problem: ", "OpenSSL/3.0: error:...:"),
// or its generic text for the code.
std::string curl_detail(CURLcode result, const char* error_text) {
    // An empty buffer means libcurl left no detail, so its fixed text for the code is used.
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    for (const char* prefix : {"SSL certificate problem: "}) {
        if (detail.starts_with(prefix)) {
            detail.erase(0, std::strlen(prefix));
        }
    }
    // OpenSSL's "error:0A00010B:SSL routines::wrong version number": the last part.
    if (const std::size_t colons = detail.rfind("::"); colons != std::string::npos) {
        detail.erase(0, colons + 2);
    }
    return detail;
}

std::string lower_first(std::string text) {
    if (!text.empty()) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    }
    return text;
}

// Why no answer arrived, in the user's terms: what was tried, and what went wrong.
std::string failure_cause(const HttpsRequest& request, CURL* easy, Ending ending, CURLcode result,
                          const char* error_text) {
    const LeaderboardEndpoint& endpoint = request.endpoint;
    const std::string server =
        (endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host) +
        ":" + std::to_string(endpoint.port);
    // The ending is judged before the result: for a stopped or stalled transfer drive_transfer
    // leaves the result at CURLE_OK, which explains nothing.
    switch (ending) {
        case Ending::stopped:
            return "cancelled";
        case Ending::stalled:
            return "no answer from " + server + " within " + seconds_text(request.timeouts.receive);
        case Ending::finished:
            break;
    }
    long os_error = 0;
    // The system's errno from the failed connection attempt; 0 means none was recorded.
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "could not find the host " + endpoint.host;
        case CURLE_COULDNT_CONNECT:
            return "could not connect to " + server + ": " +
                   (os_error != 0 ? lower_first(std::strerror(static_cast<int>(os_error)))
                                  : "no route");
        case CURLE_OPERATION_TIMEDOUT: {
            // libcurl says "SSL connection timeout" once the connection was made.
            const bool tcp_connected = std::strstr(error_text, "SSL") != nullptr;
            // No limit on the whole transfer is set, so this code can be blamed on the connect
            // time-out and the message quotes that one.
            return (tcp_connected ? "no TLS handshake from " + server
                                  : "could not connect to " + server) +
                   " within " + seconds_text(request.timeouts.connect);
        }
        case CURLE_PEER_FAILED_VERIFICATION: {
            const std::string detail = curl_detail(result, error_text);
            // A wrong name and an untrusted chain arrive under the same code, so libcurl's wording
            // has to tell them apart. Text that matches neither phrase falls through to the
            // general message.
            if (detail.find("host name") != std::string::npos ||
                detail.find("subject name") != std::string::npos) {
                return "host name mismatch: the certificate of " + server + " is not for " +
                       endpoint.host;
            }
            return "certificate verify failed: " + detail;
        }
        case CURLE_SSL_CACERT_BADFILE:
            // The callback returns one code for both an unreadable file and one without
            // certificates. Opening the file again picks the right message.
            return "the CA file '" + endpoint.ca_file + "' " +
                   (std::ifstream(endpoint.ca_file).good() ? "holds no PEM certificate"
                                                           : "cannot be read");
        case CURLE_SSL_CONNECT_ERROR: {
            const std::string detail = curl_detail(result, error_text);
            if (detail.find("wrong version number") != std::string::npos) {
                return "TLS handshake failed: " + server + " does not speak TLS (plain HTTP?)";
            }
            return "TLS handshake failed: " + detail;
        }
        case CURLE_GOT_NOTHING:
            return "the server closed the connection without an answer";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "the server's answer is not HTTP";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "the connection to " + server + " broke: " + curl_detail(result, error_text);
        default:
            return lower_first(curl_detail(result, error_text));
    }
}

}  // namespace

std::string perform_https_request(const HttpsRequest& request) {
    // Has to come before curl_easy_init, which would otherwise do the global initialisation
    // itself.
    ensure_curl_initialised();
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        throw std::runtime_error(kOpenFailed);
    }
    // Declared after the two handles, so the URL, headers and exchange are destroyed before them,
    // in reverse order.
    const UrlHandle url = make_url(request);
    const HeaderList headers = make_headers(request.body != nullptr);
    Exchange exchange;
    exchange.easy = easy.get();
    if (!configure_request(easy.get(), request, url.get(), headers.get(), exchange)) {
        throw std::runtime_error(kOpenRequestFailed);
    }
    {
        // The inner block ends the membership while both handles still exist, including when the
        // throw below leaves it.
        const MultiMembership membership(multi.get(), easy.get());
        if (!membership.added()) {
            throw std::runtime_error(kOpenRequestFailed);
        }
        CURLcode result = CURLE_OK;
        const Ending ending = drive_transfer(multi.get(), easy.get(), exchange,
                                             request.timeouts.receive, request.stop, result);
        // Nothing usable arrived: unreachable, refused, TLS failure or time-out.
        if (!exchange.headers_done) {
            // Tests headers_done, not the result: a refused status also ends the transfer with an
            // error code, yet it is an answer and belongs to the status check further down. The
            // message is built while the easy handle is alive, since failure_cause queries it.
            throw std::runtime_error(
                std::string(kSendFailed) + ": " +
                failure_cause(request, easy.get(), ending, result, exchange.error_text));
        }
    }
    if (exchange.status != 200) {
        throw std::runtime_error(http_status_message(static_cast<unsigned long>(exchange.status)));
    }
    // A read that failed or stalled after the headers ends the body there.
    return std::move(exchange.body);
}

}  // namespace quilvane
