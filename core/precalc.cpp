#include "core/precalc.h"

#include "platform/platform.h"

namespace vantor {

ProgressState progress;

void update_progress(int steps) {
    const bool go_on = pump_one_message();
    for (int i = 0; i < steps; ++i) {
        // Drawn with the width before the step: the first step draws nothing.
        if (go_on) draw_progress_bar(progress.width);
        ++progress.width;
        wait_for_retrace();
    }
}

void breathe_in_step() {
    start_up_breathe();
}

} // namespace vantor
