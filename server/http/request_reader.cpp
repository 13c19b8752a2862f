#include "server/http/request_reader.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <string_view>

#include "server/http/request_framing.h"

namespace quilvane {

namespace http = boost::beast::http;

namespace {

ApiReply headers_too_large() {
    return json_error(431,
                      "request headers larger than " + std::to_string(kMaxHeaderBytes) + " bytes");
}

}  // namespace

RequestReader::RequestReader() {
    parser_.header_limit(kMaxHeaderBytes);
    parser_.body_limit(kMaxBodyBytes);
    parser_.eager(true);
}

void RequestReader::read(std::string& received) {
    if (state_ != ReadState::reading) {
        return;
    }
    begun_ = begun_ || !received.empty();
    if (!header_block_read_) {
        read_header_block(received);
    }
    if (header_block_read_ && state_ == ReadState::reading) {
        read_message(received);
    }
}

void RequestReader::read_header_block(std::string& received) {
    // The block must end within the header limit; it stays in `received` for the parser.
    const std::string_view window =
        std::string_view(received).substr(0, static_cast<std::size_t>(kMaxHeaderBytes));
    const auto end = window.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (window.size() == kMaxHeaderBytes) {
            refuse(headers_too_large());
        }
        return;
    }
    if (const auto fault = header_block_fault(window.substr(0, end + 4))) {
        return refuse(json_error(400, *fault));
    }
    header_block_read_ = true;
}

void RequestReader::read_message(std::string& received) {
    // The parser sees at most a header block's worth of bytes at a time: what it cannot use
    // within that (a chunk's size line without end) is refused, never held whatever its size,
    // and the outcome does not depend on how the bytes were split on the way.
    std::size_t used = 0;
    boost::beast::error_code ec;
    bool stuck = false;
    while (!parser_.is_done() && used < received.size()) {
        const std::size_t shown = std::min<std::size_t>(received.size() - used, kMaxHeaderBytes);
        const std::size_t taken =
            parser_.put(boost::asio::buffer(received.data() + used, shown), ec);
        used += taken;
        if (ec == http::error::need_more) {
            ec = {};
            if (taken == 0) {
                stuck = shown == kMaxHeaderBytes;
                break;  // the rest is not whole yet
            }
            continue;
        }
        if (ec) {
            break;
        }
    }
    received.erase(0, used);
    if (ec == http::error::body_limit) {
        refuse(body_too_large());
    } else if (ec == http::error::header_limit) {
        refuse(headers_too_large());
    } else if (ec || stuck) {
        refuse(json_error(400, "bad request"));
    } else if (parser_.is_done()) {
        state_ = ReadState::read;
    }
}

void RequestReader::end_of_stream() {
    if (state_ != ReadState::reading) {
        return;
    }
    // A request cut inside its header block is dropped; one cut inside its body is refused.
    if (header_block_read_) {
        refuse(json_error(400, "bad request"));
    } else {
        state_ = ReadState::ended;
    }
}

void RequestReader::refuse(ApiReply reply) {
    refusal_ = std::move(reply);
    state_ = ReadState::refused;
}

}  // namespace quilvane
