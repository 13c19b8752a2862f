#pragma once

namespace quilvane {

// The processor time of this process so far, all threads, in seconds.
double process_cpu_seconds();

// The processor time of the calling thread so far, in seconds.
double thread_cpu_seconds();

}  // namespace quilvane
