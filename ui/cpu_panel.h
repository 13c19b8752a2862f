#pragma once

#include "ui/app_state.h"

struct ImFont;

namespace quilvane {

// The CPU UTILIZATION panel: steps the sampler with the runner's running flag,
// then, once the sampler holds a sample, draws the current (or, after the run,
// average) load in `value_font` (may be null) and the graph of the last 300
// samples down to the column's bottom. Draws nothing before the first sample.
void draw_cpu_panel(AppState& app, ImFont* value_font);

// The machine's load as `monitor` samples it, drawn like the panel's graph but
// `height` pixels high under a grey "CPU load" line: the current value while
// `running`, else the average. Draws nothing before the first sample.
void draw_machine_load(const CpuUsageMonitor& monitor, bool running, float height);

}  // namespace quilvane
