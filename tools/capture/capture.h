// One capture run: the show on the virtual clock, its frames and sound handed to
// the outputs the options ask for.
#pragma once
#include "tools/capture/options.h"

namespace vantor {

// Exit statuses of vantor-capture.
inline constexpr int EXIT_CAPTURED = 0;
inline constexpr int EXIT_FAILED = 1; // an output could not be written, a mark never came
inline constexpr int EXIT_BAD_ARGUMENTS = 2;
inline constexpr int EXIT_INTERRUPTED = 130;

// Runs the show once and writes every output; on failure or interruption
// removes what it wrote. Returns one of the exit statuses above.
int run_capture(const CaptureOptions& options);

} // namespace vantor
