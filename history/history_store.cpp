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
#include "history/file_replace.h"
#include "history/history_format.h"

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

// What is wrong with a history file that parse_history refused.
std::string describe_unreadable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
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

}  // namespace

HistoryStore::HistoryStore() : HistoryStore(default_history_location()) {}

HistoryStore::HistoryStore(std::string path) : path_(std::move(path)) {}

HistoryStore::HistoryStore(HistoryLocation location)
    : path_(std::move(location.path)), first_use_source_(std::move(location.first_use_source)) {}

void HistoryStore::load() {
    entries_.clear();
    unreadable_file_pending_ = false;
    unreadable_cause_.clear();
    errno = 0;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // Missing is the normal first start; present but unopenable is kept.
        unreadable_file_pending_ = path_exists(path_);
        if (unreadable_file_pending_) {
            unreadable_cause_ = std::string("it cannot be opened: ") +
                                (errno != 0 ? std::strerror(errno) : "access denied");
        }
        if (!unreadable_file_pending_ && !first_use_source_.empty()) {
            // The older file is only read, never moved or written: an
            // unreadable one simply gives nothing.
            std::ifstream source(first_use_source_, std::ios::binary);
            if (source) {
                if (auto runs = parse_history(source)) {
                    entries_ = std::move(*runs);
                }
            }
        }
        return;
    }
    auto runs = parse_history(in);
    if (!runs) {
        unreadable_file_pending_ = true;
        unreadable_cause_ = describe_unreadable(path_);
        return;
    }
    entries_ = std::move(*runs);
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

bool HistoryStore::save() {
    save_failed_ = true;
    if (unreadable_file_pending_) {
        // Writing now would destroy the runs in the unreadable file; if it
        // cannot be moved aside the change stays in memory only.
        if (!set_unreadable_file_aside()) {
            return false;
        }
        unreadable_file_pending_ = false;
    }
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(directory_of(path_), ignored);
    save_failed_ = !replace_file_contents(path_, serialize_history(entries_));
    return !save_failed_;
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
