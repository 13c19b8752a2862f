#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quilvane {

// An exclusive lock shared by every process that opens the same lock file:
// held from acquire() until the object is destroyed. The lock file itself is
// created when missing and left in place (removing it would let two processes
// lock two different files of the same name).
class FileLock {
  public:
    // Waits up to `timeout` for the lock; nothing when it stayed taken (then
    // `*timed_out` is set, if given) or the lock file cannot be created or opened.
    static std::optional<FileLock> acquire(const std::string& lock_path,
                                           std::chrono::milliseconds timeout,
                                           bool* timed_out = nullptr);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    using Handle = std::intptr_t;  // a file descriptor or a HANDLE
    static constexpr Handle kNoHandle = -1;

    explicit FileLock(Handle handle) : handle_(handle) {}
    static void release(Handle handle);

    Handle handle_ = kNoHandle;
};

}  // namespace quilvane
