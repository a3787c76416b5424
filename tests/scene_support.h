// The start-up precalculation, run once per test program for the scene tests.
#pragma once

#include "core/precalc.h"
#include "platform/offline/offline.h"

namespace vantor::test {

inline void precalculate_scenes_once() {
    static bool done = false;
    if (!done) {
        offline_reset_run();
        precalculate_all();
        done = true;
    }
}

} // namespace vantor::test
