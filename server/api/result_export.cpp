#include "server/api/result_export.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <system_error>
#include <thread>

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

ExportFiles::ExportFiles(ISubmissionStore& store, const std::filesystem::path& folder_parent)
    : store_(store) {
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

std::filesystem::path ExportFiles::current(ExportFormat format, Deadline request_deadline) {
    const std::filesystem::path path = folder_ / file_name(format);
    std::unique_lock lock(build_mutex_);
    const std::uint64_t builds_before = builds_started_;
    lock.unlock();
    const std::uint64_t token = store_.change_token(request_deadline);
    lock.lock();
    std::optional<Built>& built = built_[format == ExportFormat::csv ? 1 : 0];
    // A build that began after this request arrived read everything the request could ask for.
    if (built && (built->change_token == token || built->build_number > builds_before)) {
        return path;
    }
    const std::uint64_t number = ++builds_started_;
    // The build is not the request's: it may outlast the few seconds a request has.
    const Deadline build_deadline = deadline_in(kExportDeadline);
    // Read again under the lock: what the file will hold at least.
    const std::uint64_t building = store_.change_token(build_deadline);
    const std::filesystem::path part = folder_ / (std::string(file_name(format)) + ".part");
    try {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.exceptions(std::ios::failbit | std::ios::badbit);
        write_export(store_, format, file, build_deadline);
        file.close();
        std::filesystem::rename(part, path);
    } catch (const std::ios_base::failure& error) {
        throw StoreError("cannot write the export file " + part.string() + ": " + error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        throw StoreError(std::string("cannot replace the export file: ") + error.what());
    }
    built = Built{building, number};
    return path;
}

}  // namespace quilvane
