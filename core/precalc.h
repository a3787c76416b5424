// Start-up precalculation and its progress bar.
#pragma once

namespace vantor {

struct ProgressState {
    // Steps done so far (the bar is drawn one step behind).
    int width = 0;
};
extern ProgressState progress;

// Pumps one message and lengthens the bar by steps pixels, one per retrace.
void update_progress(int steps);

// Builds every sprite, table, mesh and texture the scenes need, in a fixed
// order. Defined beside the scenes (scenes/show.cpp), which it names one by one.
void precalculate_all();

} // namespace vantor
