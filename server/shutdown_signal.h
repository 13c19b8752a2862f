#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace quilvane {

// Turns SIGTERM and SIGINT into a call of on_signal on a thread of its own, so that the
// shutdown runs as ordinary code rather than inside a signal handler. Construct it before
// any other thread starts: it blocks those signals for every thread created afterwards.
// After a signal, on_signal is called every 50 ms until it returns true, so that a stop
// asked for before the server runs still lands once it does.
class ShutdownSignalWatcher {
  public:
    explicit ShutdownSignalWatcher(std::function<bool()> on_signal);
    ~ShutdownSignalWatcher();
    ShutdownSignalWatcher(const ShutdownSignalWatcher&) = delete;
    ShutdownSignalWatcher& operator=(const ShutdownSignalWatcher&) = delete;

    bool signalled() const { return signalled_.load(); }

  private:
    void watch();

    std::function<bool()> on_signal_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace quilvane
