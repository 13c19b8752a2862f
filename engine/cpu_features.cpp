/*
 * Asks the processor once which wider instruction sets it runs and returns that same record on
 * later calls; without dispatch support the flags stay false.
 */
#include "engine/cpu_features.h"

namespace quilvane {

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = [] {
        CpuFeatures f;
#if QUILVANE_X86_DISPATCH
        __builtin_cpu_init();
        f.avx2 = __builtin_cpu_supports("avx2") != 0;
        f.fma = __builtin_cpu_supports("fma") != 0;
        f.avx512f = __builtin_cpu_supports("avx512f") != 0;
        f.avx512vl = __builtin_cpu_supports("avx512vl") != 0;
#endif
        return f;
    }();
    return features;
}

}  // namespace quilvane
