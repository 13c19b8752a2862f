/*
 * Computes an HMAC-SHA256 with OpenSSL and writes its leading bytes as hex, so the same key and id
 * give the same text each time.
 */
#include "server/api/public_machine_id.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace quilvane {

std::string public_machine_id(std::string_view key, std::string_view machine_id) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(machine_id.data()), machine_id.size(),
         digest.data(), &length);
    constexpr char kHex[] = "0123456789abcdef";
    constexpr std::size_t kShownBytes = 16;
    std::string text;
    for (std::size_t i = 0; i < kShownBytes && i < length; ++i) {
        // The high four bits come first: byte 0x3a becomes "3a".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

}  // namespace quilvane
