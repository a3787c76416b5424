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

// Called every so often inside a long step of the start-up, between two of its
// values (a few thousand samples of the synthesis, an instruction or a pass of
// a texture script): the platform may give its host a turn there
// (start_up_breathe). Nothing is drawn, read or computed.
void breathe_in_step();

// Builds every sprite, table, mesh and texture the scenes need, in a fixed
// order. Defined beside the scenes (scenes/show.cpp), which it names one by one.
void precalculate_all();

} // namespace vantor
