/*
 * Tests a request's framing fields and its raw header block and gives the first reason to refuse,
 * or nullopt. One function works on fields already parsed; the other needs the bytes as they came,
 * because folds vanish once a parser joins the lines. Neither keeps state.
 */
#include "server/http/request_framing.h"

#include "server/api/header_text.h"

namespace quilvane {

namespace {

// uri-host [ ":" port ]: a registered name (unreserved, percent escapes, sub-delims) or an
// IP literal in brackets; empty is allowed for a target without an authority.
bool is_valid_host(std::string_view host) {
    constexpr std::string_view kAllowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~%!$&'()*+,;=:[]";
    // Tests characters alone: an empty host passes, while a space, a slash or an @ fails.
    return host.find_first_not_of(kAllowed) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> framing_fault(const RequestFraming& framing) {
    if (!framing.transfer_encodings.empty()) {
        if (framing.version < 11) {
            return "Transfer-Encoding is not allowed in HTTP/1.0";
        }
        // Each entry is a whole field line, so "gzip, chunked" on one line fails the comparison
        // and two lines of "chunked" fail the count.
        if (framing.transfer_encodings.size() != 1 ||
            !equals_ignoring_ascii_case(trimmed(framing.transfer_encodings.front()), "chunked")) {
            return "only Transfer-Encoding: chunked is accepted";
        }
        if (framing.has_content_length) {
            return "Transfer-Encoding and Content-Length together";
        }
    }
    if (framing.has_content_encoding) {
        return "Content-Encoding is not accepted";
    }
    if (framing.hosts.size() > 1) {
        return "more than one Host header";
    }
    if (framing.hosts.empty()) {
        if (framing.version >= 11) {
            return "Host header missing";
        }
    } else if (!is_valid_host(trimmed(framing.hosts.front()))) {
        return "Host header is not a host name";
    }
    return std::nullopt;
}

std::optional<std::string> header_block_fault(std::string_view header_block) {
    const auto end = header_block.find("\r\n\r\n");
    const std::string_view lines = header_block.substr(0, end);
    for (auto line_end = lines.find("\r\n"); line_end != std::string_view::npos;
         line_end = lines.find("\r\n", line_end + 2)) {
        // In "A: 1\r\n b" the break is at 4 and the space that marks the fold at 6. The bound
        // stops a break at the very end from reading past the text.
        if (line_end + 2 < lines.size() &&
            (lines[line_end + 2] == ' ' || lines[line_end + 2] == '\t')) {
            return "folded header lines are not accepted";
        }
    }
    return std::nullopt;
}

}  // namespace quilvane
