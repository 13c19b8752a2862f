/*
 * Polls the runner every 100 ms on the calling thread; after an interrupt it still waits for the
 * runner to stop, because cancelling is only a request.
 */
#include "cli/run_to_end.h"

#include <chrono>
#include <thread>

#include "cli/interrupt.h"

namespace quilvane {

bool run_to_end(BenchmarkRunner& runner, const BenchConfig& config) {
    runner.start(config);
    while (runner.running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (interrupt_requested()) {
            runner.request_cancel();
        }
    }
    return runner.result_ready.load();
}

}  // namespace quilvane
