/*
 * Keeps a random id of 32 hex digits in a text file beside the history file. Loading reads that
 * file first and creates an id only when nothing exists at the path; a file that cannot be opened
 * or holds other text yields an error and stays untouched. A created id goes to a temporary file,
 * which is then moved into place without replacing, so a program that loses the race reads the
 * winner's id and drops its own. Resetting skips the read and replaces the contents. Both writers
 * end the id with a newline, which the reader strips.
 */
#include "history/machine_id.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "history/executable_directory.h"
#include "history/file_replace.h"

namespace quilvane {
namespace {

constexpr const char* kFileName = "machine_id.txt";
constexpr std::size_t kHexDigits = 32;

enum class ReadState { missing, unreadable, malformed, ok };

struct ReadOutcome {
    ReadState state = ReadState::missing;
    std::string id;
};

// Looks at the link itself, not its target: a dangling link counts as existing, so loading reports
// it as unreadable instead of creating an id.
bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

ReadOutcome read_id(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {path_exists(path) ? ReadState::unreadable : ReadState::missing, {}};
    }
    std::ostringstream text;
    // An empty file leaves an empty string here, which ends as malformed, not missing.
    text << in.rdbuf();
    std::string id = text.str();
    // The id and one line break, written by hand or by another platform's copy.
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) {
        // Strips however many CR and LF characters end the text; a trailing space stays and makes
        // the id malformed.
        id.pop_back();
    }
    if (!is_machine_id(id)) {
        return {ReadState::malformed, {}};
    }
    return {ReadState::ok, std::move(id)};
}

std::string problem_with(ReadState state, const std::string& path) {
    if (state == ReadState::unreadable) {
        return "could not read the machine id from " + path;
    }
    return path +
           " does not hold a machine id (32 hex digits); "
           "'quilvane-cli machine-id --reset' replaces it by a new one";
}

void make_folder_of(const std::string& path) {
    std::error_code ignored;  // a folder that cannot be made fails the write after it
    std::filesystem::create_directories(directory_of(path), ignored);
}

}  // namespace

std::string machine_id_path(const std::string& history_path) {
    return directory_of(history_path) + kNativePathSeparator + kFileName;
}

std::string new_machine_id() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    id.reserve(kHexDigits);
    // Four 32-bit words of eight digits each give the 32 digits that is_machine_id demands.
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = source();
        // Highest four bits first, so leading zeros are kept: 0x0000001f becomes "0000001f".
        for (int shift = 28; shift >= 0; shift -= 4) {
            id += kDigits[(bits >> shift) & 0xfu];
        }
    }
    return id;
}

bool is_machine_id(std::string_view text) {
    if (text.size() != kHexDigits) {
        return false;
    }
    for (const char c : text) {
        // Upper-case digits are refused, so an id retyped as "AB..." makes its file malformed.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

MachineIdOutcome load_or_create_machine_id(const std::string& path) {
    ReadOutcome existing = read_id(path);
    if (existing.state == ReadState::ok) {
        return {std::move(existing.id), {}};
    }
    if (existing.state != ReadState::missing) {
        return {{}, problem_with(existing.state, path)};
    }
    make_folder_of(path);
    const std::string id = new_machine_id();
    const auto temporary = write_temporary_beside(path, id + "\n");
    if (!temporary) {
        return {{}, "could not write the machine id to " + path};
    }
    if (!move_without_replacing(*temporary, path)) {
        std::error_code ignored;
        std::filesystem::remove(*temporary, ignored);
        // Another program made it first: that one is the id.
        existing = read_id(path);
        if (existing.state == ReadState::ok) {
            return {std::move(existing.id), {}};
        }
        // Still missing means no other program's file blocked the move, so it is reported as a
        // failed write.
        return {{},
                existing.state == ReadState::missing ? "could not write the machine id to " + path
                                                     : problem_with(existing.state, path)};
    }
    return {id, {}};
}

MachineIdOutcome reset_machine_id(const std::string& path) {
    make_folder_of(path);
    std::string id = new_machine_id();
    if (!replace_file_contents(path, id + "\n")) {
        return {{}, "could not write the machine id to " + path};
    }
    return {std::move(id), {}};
}

}  // namespace quilvane
