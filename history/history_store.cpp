#include "history/history_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "history/executable_directory.h"
#include "history/file_lock.h"
#include "history/file_replace.h"
#include "history/history_format.h"
#include "history/history_merge.h"

namespace quilvane {
namespace {

constexpr unsigned kUnreadableNameCandidates = 1000;

bool path_exists(const std::string& path) {
    std::error_code error;
    // symlink_status: a dangling link at that name still occupies it.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The first record whose "type" is a text this program does not know, told with
// its number (from 1) and the text escaped as JSON; empty when there is none.
std::string unknown_type_in(const std::string& content) {
    const nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    const auto runs = document.is_object() ? document.find("runs") : document.end();
    if (runs == document.end() || !runs->is_array()) {
        return {};
    }
    std::size_t number = 0;
    for (const nlohmann::json& record : *runs) {
        ++number;
        const auto type = record.is_object() ? record.find("type") : record.end();
        if (type != record.end() && type->is_string() &&
            !parse_entry_type(type->get_ref<const std::string&>())) {
            return "run " + std::to_string(number) + " has the type " +
                   type->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                   ", which this version does not know";
        }
    }
    return {};
}

// What is wrong with history file content that parse_history refused.
std::string describe_unreadable(const std::string& content) {
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) {
        return content.empty() ? "the file is empty" : "the file holds only blank space";
    }
    if (!nlohmann::json::accept(content)) {
        return "the file is not valid JSON (damaged or cut short)";
    }
    if (std::string unknown = unknown_type_in(content); !unknown.empty()) {
        return unknown;
    }
    return "the file is JSON but not a results history";
}

enum class FileState { missing, unopenable, read };

struct FileContent {
    FileState state = FileState::missing;
    std::string bytes;
    std::string open_error;  // why an existing file could not be opened
};

FileContent read_whole_file(const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Missing is the normal first start; present but unopenable is not.
        if (!path_exists(path)) {
            return {};
        }
        return {FileState::unopenable, {}, errno != 0 ? std::strerror(errno) : "access denied"};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return {FileState::read, text.str(), {}};
}

std::optional<std::vector<HistoryEntry>> parse_content(const std::string& content) {
    std::istringstream in(content);
    return parse_history(in);
}

std::string seconds_text(std::chrono::milliseconds duration) {
    std::ostringstream text;
    text << static_cast<double>(duration.count()) / 1000.0 << " s";
    return text.str();
}

}  // namespace

HistoryStore::HistoryStore() : HistoryStore(default_history_location()) {}

HistoryStore::HistoryStore(std::string path) : path_(std::move(path)) {}

HistoryStore::HistoryStore(HistoryLocation location)
    : path_(std::move(location.path)), first_use_source_(std::move(location.first_use_source)) {}

void HistoryStore::load() {
    entries_.clear();
    known_entries_.clear();
    known_content_.reset();
    unreadable_file_pending_ = false;
    unreadable_cause_.clear();
    const FileContent file = read_whole_file(path_);
    if (file.state == FileState::unopenable) {
        unreadable_file_pending_ = true;
        unreadable_cause_ = "it cannot be opened: " + file.open_error;
        return;
    }
    if (file.state == FileState::missing) {
        if (!first_use_source_.empty()) {
            // The older file is only read, never moved or written: an
            // unreadable one simply gives nothing.
            std::ifstream source(first_use_source_, std::ios::binary);
            if (source) {
                if (auto runs = parse_history(source)) {
                    entries_ = std::move(*runs);
                }
            }
        }
        // Another process seeding the file from the same source adds no copies.
        known_entries_ = entries_;
        return;
    }
    known_content_ = file.bytes;
    auto runs = parse_content(file.bytes);
    if (!runs) {
        unreadable_file_pending_ = true;
        unreadable_cause_ = describe_unreadable(file.bytes);
        return;
    }
    entries_ = std::move(*runs);
    known_entries_ = entries_;
}

std::string unreadable_file_name(const std::string& path, std::string_view timestamp,
                                 unsigned candidate) {
    std::string name = path + ".unreadable-" + std::string(timestamp);
    if (candidate > 1) {
        name += '-';
        name += std::to_string(candidate);
    }
    return name;
}

bool HistoryStore::set_unreadable_file_aside() const {
    if (!path_exists(path_)) {
        return true;  // gone meanwhile: nothing left to protect
    }
    const std::string timestamp = local_timestamp_for_file_name();
    for (unsigned candidate = 1; candidate <= kUnreadableNameCandidates; ++candidate) {
        const std::string name = unreadable_file_name(path_, timestamp, candidate);
        if (path_exists(name)) {
            continue;
        }
        if (move_without_replacing(path_, name)) {
            return true;
        }
        if (!path_exists(name)) {
            return false;  // failed for another reason than a taken name
        }
    }
    return false;
}

bool HistoryStore::fail_save(std::string cause) {
    save_failed_ = true;
    save_failure_ = std::move(cause);
    return false;
}

std::optional<std::vector<HistoryEntry>> HistoryStore::runs_to_write() {
    const FileContent now = read_whole_file(path_);
    if (now.state == FileState::missing) {
        unreadable_file_pending_ = false;  // an unreadable file is gone: nothing to keep
        return entries_;                   // nothing on disk to merge with
    }
    const bool unchanged = now.state == FileState::read
                               ? known_content_ == now.bytes
                               : unreadable_file_pending_ && !known_content_.has_value();
    if (unchanged) {
        if (unreadable_file_pending_) {
            // Writing now would destroy the runs in the unreadable file; if it
            // cannot be moved aside the change stays in memory only.
            if (!set_unreadable_file_aside()) {
                fail_save("the unreadable file could not be moved aside");
                return std::nullopt;
            }
            unreadable_file_pending_ = false;
        }
        return entries_;
    }
    // Another process wrote the file since this store last saw it.
    if (now.state == FileState::unopenable) {
        fail_save("it cannot be opened: " + now.open_error);
        return std::nullopt;
    }
    auto file_runs = parse_content(now.bytes);
    if (!file_runs) {
        // Its runs are not known, so nothing may be written over them.
        fail_save("it changed and cannot be read: " + describe_unreadable(now.bytes));
        return std::nullopt;
    }
    // The unreadable file seen at load time has been replaced by a readable one.
    unreadable_file_pending_ = false;
    std::vector<HistoryEntry> merged = merge_history(*file_runs, known_entries_, entries_);
    known_content_ = now.bytes;
    known_entries_ = std::move(*file_runs);
    return merged;
}

bool HistoryStore::save() {
    std::error_code ignored;  // a folder that cannot be made fails the lock or the write below
    std::filesystem::create_directories(directory_of(path_), ignored);
    // Read, merge and write as one step among all processes saving this file.
    bool timed_out = false;
    const std::optional<FileLock> lock =
        FileLock::acquire(path_ + ".lock", lock_timeout_, &timed_out);
    if (!lock) {
        return fail_save(timed_out ? "another program held its lock for " +
                                         seconds_text(lock_timeout_) + " (" + path_ + ".lock)"
                                   : "its folder cannot be written");
    }
    std::optional<std::vector<HistoryEntry>> runs = runs_to_write();
    if (!runs) {
        return false;
    }
    std::string text = serialize_history(*runs);
    if (!replace_file_contents(path_, text)) {
        entries_ = std::move(*runs);
        return fail_save("it cannot be written");
    }
    // The runs as the file now holds them, so that the next merge compares like
    // with like (a value the writer had to change would otherwise look new).
    if (auto written = parse_content(text)) {
        entries_ = std::move(*written);
    } else {
        entries_ = std::move(*runs);
    }
    known_entries_ = entries_;
    known_content_ = std::move(text);
    save_failed_ = false;
    save_failure_.clear();
    return true;
}

void HistoryStore::append(const HistoryEntry& entry) {
    entries_.push_back(entry);
    save();
}

void HistoryStore::remove_at(std::size_t index) {
    if (index >= entries_.size()) {
        return;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    save();
}

void HistoryStore::clear() {
    entries_.clear();
    save();
}

std::int32_t HistoryStore::best_score(EntryType type) const {
    std::int32_t best = 0;
    for (const HistoryEntry& e : entries_) {
        // Scores of another workload version do not compare with this one's.
        if (e.type == type && is_current_version(e)) {
            best = std::max(best, e.score);
        }
    }
    return best;
}

}  // namespace quilvane
