/*
 * Moves and destroys locks so that one object owns each handle: a moved-from lock keeps kNoHandle,
 * which release() ignores.
 */
#include "history/file_lock.h"

#include <utility>

namespace quilvane {

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release(handle_);
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

FileLock::~FileLock() {
    release(handle_);
}

}  // namespace quilvane
