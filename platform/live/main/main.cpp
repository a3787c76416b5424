// The program's entry point: options, start-up, the show.
#include "core/timeline.h"
#include "platform/live/live.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    using namespace vantor;
    if (!live_options_dialog(argc, argv)) return 1;
    if (!setup_display()) return 0;
    run_demo();
    return 1;
}
