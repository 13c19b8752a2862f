#pragma once

// How a session reads one request from the bytes it receives, free of sockets: the header
// block whole first, so that its lines can be checked as they came (the parser unfolds folded
// lines), then the request through the parser with the server's limits. What ends the read
// early is answered as the server answers it.

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>

#include "server/api/leaderboard_api.h"
#include "server/http/request_exchange.h"

namespace quilvane {

enum class ReadState {
    reading,  // more bytes are needed
    read,     // the request is whole: release() it
    refused,  // answer refusal() and close the connection
    ended,    // the connection ended before a request was whole: close it without answer
};

class RequestReader {
  public:
    RequestReader();

    // Reads from `received`, the bytes that came and were not used yet, and removes from its
    // front what it used; the bytes after a whole request are the next request's.
    void read(std::string& received);

    // The peer closed its side before the request was whole.
    void end_of_stream();

    ReadState state() const { return state_; }

    // Some byte of this request came (a connection that ends in silence is no request).
    bool begun() const { return begun_; }

    // The answer that refuses the request, once refused.
    const ApiReply& refusal() const { return *refusal_; }

    // The request, once read.
    HttpRequest release() { return parser_.release(); }

  private:
    void read_header_block(std::string& received);
    void read_message(std::string& received);
    void refuse(ApiReply reply);

    boost::beast::http::request_parser<boost::beast::http::string_body> parser_;
    bool header_block_read_ = false;
    bool begun_ = false;
    ReadState state_ = ReadState::reading;
    std::optional<ApiReply> refusal_;
};

}  // namespace quilvane
