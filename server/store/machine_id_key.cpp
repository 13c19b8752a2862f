/*
 * Keeps one random key per database, either in a file or in a table row. Both ways let the first
 * creator win: creation fails or does nothing when a key exists, and the existing one is then read
 * and checked. A malformed key raises an error and is not replaced, since a new key would change
 * the public ids.
 */
#include "server/store/machine_id_key.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/store/submission_store.h"

namespace quilvane {

namespace {

constexpr std::size_t kKeyBytes = 32;

std::string new_key() {
    std::array<unsigned char, kKeyBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw StoreError("cannot make the machine id key: no random bytes");
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // Two digits per byte, high half first: 0xA7 becomes "a7".
    for (const unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

// Accepts lower-case digits alone, the form new_key writes.
bool is_key(const std::string& text) {
    return text.size() == 2 * kKeyBytes &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string read_key(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    // Drops the newline written after the key, and any line ends an editor or a copy may have
    // added.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (!file || !is_key(text)) {
        throw StoreError("the machine id key " + path.string() +
                         " is not 64 hex digits; restore it from a backup, or delete it to make "
                         "a new one (public machine ids then change)");
    }
    return text;
}

}  // namespace

std::string load_or_create_key_file(const std::filesystem::path& path) {
    // O_EXCL: of two processes starting at once, one makes the key and the other reads it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return read_key(path);
        }
        throw StoreError("cannot make the machine id key " + path.string() + ": " +
                         std::strerror(errno));
    }
    const std::string key = new_key();
    const std::string line = key + "\n";
    // A short write counts as a failure, and the key is flushed to disk before it is returned for
    // use.
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    // close and unlink may change errno, so the cause is kept for the message.
    const int saved_errno = errno;
    ::close(fd);
    // Remove the partial file, or the next start would find it and refuse it as a malformed key.
    if (!written) {
        ::unlink(path.c_str());
        throw StoreError("cannot write the machine id key " + path.string() + ": " +
                         std::strerror(saved_errno));
    }
    return key;
}

std::string load_or_create_key_row(ISqlSession& session) {
    session.query(
        "CREATE TABLE IF NOT EXISTS machine_id_key (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "hmac_key TEXT NOT NULL)");
    const std::string key = new_key();
    session.query(
        "INSERT INTO machine_id_key (id, hmac_key) VALUES (1, $1) ON CONFLICT (id) DO NOTHING",
        {key});
    // Read the row back instead of returning key: if the row already existed, the insert did
    // nothing and the key made here is discarded.
    const auto rows = session.query("SELECT hmac_key FROM machine_id_key WHERE id = 1");
    if (rows.empty() || !is_key(cell_text(rows.front(), 0))) {
        throw StoreError("the machine id key in the database is not 64 hex digits");
    }
    return cell_text(rows.front(), 0);
}

}  // namespace quilvane
