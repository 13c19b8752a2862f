#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>

#include "server/store/submission_store.h"

namespace quilvane {

enum class ExportFormat { json, csv };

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

// The exports the service hands out, each kept as a file built once per change of the data.
// Every request first asks the store what has changed: a file built since the last commit, or
// one whose build began after the request arrived, is served as it is; otherwise the request
// builds a new one. Builds run one at a time, and whoever waits for one is then served its
// file: six clients asking at once cost one build, and the memory a build takes stays small.
class ExportFiles {
  public:
    // Keeps its files in a fresh private folder under folder_parent (the system's temporary
    // folder by default); throws StoreError when that cannot be made.
    explicit ExportFiles(ISubmissionStore& store, const std::filesystem::path& folder_parent =
                                                      std::filesystem::temp_directory_path());
    ~ExportFiles();
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // The file holding the export as of this call or later. It is replaced by a rename, never
    // rewritten in place, so a file being sent keeps its content. The request's deadline
    // bounds the question whether the file is current; a build has kExportDeadline. Throws
    // StoreError.
    std::filesystem::path current(ExportFormat format, Deadline request_deadline);

    // Builds begun so far, for tests and the operator's curiosity.
    std::uint64_t builds() const;

  private:
    struct Built {
        std::uint64_t change_token = 0;
        std::uint64_t build_number = 0;
    };

    ISubmissionStore& store_;
    std::filesystem::path folder_;
    mutable std::mutex build_mutex_;  // held for the whole of a build
    std::uint64_t builds_started_ = 0;
    std::optional<Built> built_[2];
};

}  // namespace quilvane
