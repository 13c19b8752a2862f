#pragma once

namespace quilvane {

// The processor time of this process so far, all threads, in seconds.
double process_cpu_seconds();

}  // namespace quilvane
