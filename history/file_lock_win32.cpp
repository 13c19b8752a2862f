#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <thread>

#include "history/file_lock.h"

namespace quilvane {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{5};

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool lock_whole_file(HANDLE file) {
    OVERLAPPED from_start{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &from_start) != 0;
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::string& lock_path,
                                          std::chrono::milliseconds timeout, bool* timed_out) {
    // Shared access for everyone: the lock below, not the open, does the excluding.
    HANDLE file = CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FileLock lock(reinterpret_cast<Handle>(file));  // closes the file on every way out
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!lock_whole_file(file)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION ||
            std::chrono::steady_clock::now() >= deadline) {
            if (timed_out != nullptr) {
                *timed_out = std::chrono::steady_clock::now() >= deadline;
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    return lock;
}

void FileLock::release(Handle handle) {
    if (handle != kNoHandle) {
        // Closing the handle releases its locks as well; unlock first so the
        // next waiter need not wait for the system to notice the close.
        OVERLAPPED from_start{};
        UnlockFileEx(handle_of(handle), 0, MAXDWORD, MAXDWORD, &from_start);
        CloseHandle(handle_of(handle));
    }
}

}  // namespace quilvane
