#pragma once

namespace quilvane {

// Ctrl-C while a benchmark runs: the handler only raises a flag that the run loop polls.
void install_interrupt_handler();
bool interrupt_requested();

}  // namespace quilvane
