#include "core/precalc.h"

#include "core/frame.h"
#include "engine/mesh.h"
#include "engine/raster.h"
#include "gen/sprites.h"
#include "platform/platform.h"
#include "scenes/beams.h"
#include "scenes/blob.h"
#include "scenes/cell.h"
#include "scenes/coil.h"
#include "scenes/cube.h"
#include "scenes/finale.h"
#include "scenes/pump.h"
#include "scenes/swirl.h"
#include "scenes/tunnel.h"
#include "scenes/washer.h"
#include "scenes/wave.h"
#include "scenes/wheels.h"

namespace vantor {

int progress_width = 0;

void update_progress(int steps) {
    const bool go_on = pump_one_message();
    for (int i = 0; i < steps; ++i) {
        // Drawn with the width before the step: the first step draws nothing.
        if (go_on) draw_progress_bar(progress_width);
        ++progress_width;
        wait_for_retrace();
    }
}

void breathe_in_step() {
    start_up_breathe();
}

// Later steps read what earlier ones built, and the texture scripts draw from
// the shared random generator, so the order is part of every picture.
void precalculate_all() {
    build_disc_sprite();
    update_progress(5);
    build_flare_sprite();
    update_progress(5);
    build_fade_tables();
    update_progress(7);
    build_shade_table();
    update_progress(7);
    build_geosphere(); // geosphere_levels is still 2 here
    update_progress(7);
    build_sphere_object();
    update_progress(7);
    prepare_washer_scene();
    update_progress(7);
    prepare_swirl_scene();
    update_progress(7);
    prepare_beam_scene();
    update_progress(8);
    // Before the blob, which borrows the pumping sphere's glow texture.
    prepare_pump_scene();
    update_progress(8);
    prepare_cube_scene();
    update_progress(8);
    prepare_wheels_scene();
    update_progress(8);
    prepare_blob_scene();
    update_progress(8);
    prepare_tunnel_scene();
    update_progress(8);
    prepare_wave_scene();
    update_progress(8);
    prepare_cell_scene();
    update_progress(8);
    prepare_coil_scene();
    update_progress(8);
    prepare_finale_scene();
    update_progress(8);
    clear_image(frame_buffer);
}

} // namespace vantor
