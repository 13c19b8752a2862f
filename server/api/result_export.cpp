#include "server/api/result_export.h"

#include <stdlib.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "server/api/result_views.h"

namespace quilvane {

namespace {

// Rows read at a time: a few hundred kilobytes, and short enough a read that a ranking
// request waiting for the same connection hardly notices.
constexpr std::size_t kPageRows = 250;
constexpr auto kPauseBetweenPages = std::chrono::milliseconds(1);
// Each page is one read, with the time a request would have for it.
constexpr auto kPageTime = std::chrono::seconds(5);

std::string_view file_name(ExportFormat format) {
    return format == ExportFormat::csv ? "export.csv" : "export.json";
}

// "2026-12-18.csv": the name of a day's copy.
std::string dated_name(ExportFormat format, std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return std::string(text) + "." + std::string(export_extension(format));
}

// The SHA-256 of the file's content, quoted, as its entity tag: the same content has the same
// tag however often it is built. Read back a block at a time, once per build.
std::string content_tag(const std::filesystem::path& path) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                         &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        throw StoreError("cannot hash the export file");
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (file.gcount() > 0) {
            EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(file.gcount()));
        }
    }
    if (!file.eof()) {
        throw StoreError("cannot read the export file " + path.string() + " back");
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), hash.data(), &length);
    constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned int i = 0; i < length && i < 16; ++i) {
        tag += kHex[hash[i] >> 4];
        tag += kHex[hash[i] & 0xf];
    }
    return tag + "\"";
}

}  // namespace

void write_export(ISubmissionStore& store, ExportFormat format, std::ostream& out,
                  Deadline deadline) {
    const std::string& key = store.machine_id_key();
    if (format == ExportFormat::csv) {
        out << export_csv_header();
    } else {
        out << '[';
    }
    std::int64_t after = 0;
    bool first = true;
    while (true) {
        const std::vector<StoredResult> page = store.public_results_after(
            after, kPageRows, std::min(deadline, deadline_in(kPageTime)));
        for (const StoredResult& result : page) {
            if (format == ExportFormat::csv) {
                out << export_csv_line(result, key);
            } else {
                out << (first ? "" : ",") << export_json_record(result, key);
            }
            first = false;
        }
        if (page.size() < kPageRows) {
            break;
        }
        after = page.back().id;
        // A lock is no queue: without a pause the next page could take the connection again
        // before a ranking request that waits for it.
        std::this_thread::sleep_for(kPauseBetweenPages);
    }
    if (format == ExportFormat::json) {
        out << ']';
    }
}

std::string_view export_extension(ExportFormat format) {
    return format == ExportFormat::csv ? "csv" : "json";
}

ExportFiles::ExportFiles(ISubmissionStore& store, const std::filesystem::path& folder_parent,
                         std::function<Clock::time_point()> now)
    : store_(store), now_(std::move(now)) {
    std::string pattern = (folder_parent / "quilvane-exports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw StoreError("cannot make a folder for the exports under " + folder_parent.string() +
                         ": " + std::generic_category().message(errno));
    }
    folder_ = pattern;
}

ExportFiles::~ExportFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::uint64_t ExportFiles::builds() const {
    const std::lock_guard lock(build_mutex_);
    return builds_started_;
}

ExportFile ExportFiles::current(ExportFormat format, Deadline request_deadline) {
    const std::filesystem::path path = folder_ / file_name(format);
    std::unique_lock lock(build_mutex_);
    const std::uint64_t builds_before = builds_started_;
    lock.unlock();
    const std::uint64_t token = store_.change_token(request_deadline);
    lock.lock();
    std::optional<Built>& built = built_[format == ExportFormat::csv ? 1 : 0];
    // A build that began after this request arrived read everything the request could ask for.
    if (built && (built->change_token == token || built->build_number > builds_before)) {
        keep_dated_copy(format, *built);
        return {path, built->validators};
    }
    const std::uint64_t number = ++builds_started_;
    const Clock::time_point started = now_();
    // The build is not the request's: it may outlast the few seconds a request has.
    const Deadline build_deadline = deadline_in(kExportDeadline);
    // Read again under the lock: what the file will hold at least.
    const std::uint64_t building = store_.change_token(build_deadline);
    const std::filesystem::path part = folder_ / (std::string(file_name(format)) + ".part");
    std::string etag;
    try {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.exceptions(std::ios::failbit | std::ios::badbit);
        write_export(store_, format, file, build_deadline);
        file.close();
        etag = content_tag(part);
        std::filesystem::rename(part, path);
    } catch (const std::ios_base::failure& error) {
        throw StoreError("cannot write the export file " + part.string() + ": " + error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        throw StoreError(std::string("cannot replace the export file: ") + error.what());
    }
    // A change that left the public data as it was keeps the time it last changed.
    const bool same = built && built->validators.etag == etag;
    built = Built{building, number, {etag, same ? built->validators.last_modified : started}};
    keep_dated_copy(format, *built);
    return {path, built->validators};
}

void ExportFiles::keep_dated_copy(ExportFormat format, const Built& built) {
    const auto today = std::chrono::floor<std::chrono::days>(now_());
    const auto kept = dated_.find({format, today});
    if (kept == dated_.end() || kept->second.etag != built.validators.etag) {
        // Linked, then renamed over the day's copy: a copy being sent keeps its content.
        const std::filesystem::path copy = folder_ / dated_name(format, today);
        const std::filesystem::path part = folder_ / (dated_name(format, today) + ".part");
        try {
            std::filesystem::remove(part);
            // A link costs nothing; a file system without links gets a copy.
            std::error_code no_link;
            std::filesystem::create_hard_link(folder_ / file_name(format), part, no_link);
            if (no_link) {
                std::filesystem::copy_file(folder_ / file_name(format), part);
            }
            std::filesystem::rename(part, copy);
        } catch (const std::filesystem::filesystem_error& error) {
            throw StoreError(std::string("cannot keep the day's export: ") + error.what());
        }
        dated_[{format, today}] = built.validators;
    }
    // The oldest copies go once kKeptDays are kept.
    for (auto it = dated_.begin(); it != dated_.end();) {
        if (it->first.first == format && it->first.second <= today - std::chrono::days(kKeptDays)) {
            std::error_code ignored;
            std::filesystem::remove(folder_ / dated_name(format, it->first.second), ignored);
            it = dated_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<ExportFile> ExportFiles::dated(ExportFormat format, std::chrono::sys_days day,
                                             Deadline request_deadline) {
    const auto today = std::chrono::floor<std::chrono::days>(now_());
    if (day > today || day <= today - std::chrono::days(kKeptDays)) {
        return std::nullopt;
    }
    if (day == today) {
        current(format, request_deadline);
    }
    const std::lock_guard lock(build_mutex_);
    const auto kept = dated_.find({format, day});
    if (kept == dated_.end()) {
        return std::nullopt;
    }
    return ExportFile{folder_ / dated_name(format, day), kept->second};
}

}  // namespace quilvane
