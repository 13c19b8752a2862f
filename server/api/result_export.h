#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "server/api/conditional_get.h"
#include "server/store/submission_store.h"

namespace quilvane {

enum class ExportFormat { json, csv };

// "json" or "csv": the exports' file name extension.
std::string_view export_extension(ExportFormat format);

// The time a whole export may take: far longer than a request's few seconds, as it reads
// every public result.
inline constexpr auto kExportDeadline = std::chrono::minutes(10);

// Every public result, oldest first, as one JSON array of records or as CSV with a header
// line. The results are read a page at a time, so memory does not grow with their number;
// each page is read by the deadline and within a request's time, so that a stalled store
// fails the export soon. Throws StoreError, and std::ios_base::failure when out cannot be
// written.
void write_export(ISubmissionStore& store, ExportFormat format, std::ostream& out,
                  Deadline deadline);

// An export file as served: where it is, and what a client that holds a copy compares.
struct ExportFile {
    std::filesystem::path path;
    Validators validators;  // its content's hash and when it was built
};

// The exports the service hands out, each kept as a file built once per change of the data.
// Every request first asks the store what has changed: a file built since the last commit, or
// one whose build began after the request arrived, is served as it is; otherwise the request
// builds a new one. Builds run one at a time, and whoever waits for one is then served its
// file: six clients asking at once cost one build, and the memory a build takes stays small.
//
// Each day (UTC) also keeps a dated copy of each format: the export as it was last built or
// asked for that day, kept for kKeptDays days.
class ExportFiles {
  public:
    using Clock = std::chrono::system_clock;
    static constexpr int kKeptDays = 31;

    // Keeps its files in a fresh private folder under folder_parent (the system's temporary
    // folder by default); throws StoreError when that cannot be made. now tells the time the
    // dated copies are filed by.
    explicit ExportFiles(
        ISubmissionStore& store,
        const std::filesystem::path& folder_parent = std::filesystem::temp_directory_path(),
        std::function<Clock::time_point()> now = Clock::now);
    ~ExportFiles();
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // The file holding the export as of this call or later. It is replaced by a rename, never
    // rewritten in place, so a file being sent keeps its content. The request's deadline
    // bounds the question whether the file is current; a build has kExportDeadline. Throws
    // StoreError.
    ExportFile current(ExportFormat format, Deadline request_deadline);

    // The copy of day: today's is brought up to date first (by the request's deadline, as
    // current()); an earlier day's is the one kept, nullopt when there is none (never built
    // that day, or older than kKeptDays), as for a day to come. Throws StoreError.
    std::optional<ExportFile> dated(ExportFormat format, std::chrono::sys_days day,
                                    Deadline request_deadline);

    // Builds begun so far, for tests and the operator's curiosity.
    std::uint64_t builds() const;

  private:
    struct Built {
        std::uint64_t change_token = 0;
        std::uint64_t build_number = 0;
        Validators validators;
    };

    // Files the current export as today's copy and lets go of copies past kKeptDays; called
    // with build_mutex_ held.
    void keep_dated_copy(ExportFormat format, const Built& built);

    ISubmissionStore& store_;
    std::filesystem::path folder_;
    std::function<Clock::time_point()> now_;
    mutable std::mutex build_mutex_;  // held for the whole of a build
    std::uint64_t builds_started_ = 0;
    std::optional<Built> built_[2];
    // The dated copies by format and day, with what they hold.
    std::map<std::pair<ExportFormat, std::chrono::sys_days>, Validators> dated_;
};

}  // namespace quilvane
