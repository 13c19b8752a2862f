/*
 * Walks text one UTF-8 character at a time with a strict decoder that both checks share. The
 * decoder reports length 0 for bytes it rejects, and the length is also what moves the position
 * forward, so the loops must test it before adding it or they would never end.
 */
#include "server/results/text_checks.h"

#include <cstddef>
#include <cstdint>

namespace quilvane {

namespace {

struct DecodedChar {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0 when the bytes at the position are not valid UTF-8
};

// Needs pos below text.size(), as the lead byte is read unchecked. For the bytes E2 82 AC the lead
// announces three bytes and gives 2, and the next two add six bits each, which makes 0x20AC.
DecodedChar decode_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return {};
    }
    if (pos + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    // C0 AF would decode to 0x2F, below the two-byte minimum of 0x80, so this longer spelling of a
    // slash is refused.
    const bool overlong = code_point < minimum;
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (overlong || surrogate || code_point > 0x10FFFF) {
        return {};
    }
    return {code_point, length};
}

// Takes code points, not bytes, since the bytes 80 to 9F also occur inside ordinary characters.
bool is_control(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar decoded = decode_at(text, pos);
        if (decoded.length == 0) {
            return false;
        }
        pos += decoded.length;
    }
    return true;
}

bool has_control_character(std::string_view utf8_text) {
    for (std::size_t pos = 0; pos < utf8_text.size();) {
        const DecodedChar decoded = decode_at(utf8_text, pos);
        if (decoded.length == 0) {
            return false;
        }
        if (is_control(decoded.code_point)) {
            return true;
        }
        pos += decoded.length;
    }
    return false;
}

}  // namespace quilvane
