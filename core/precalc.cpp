#include "core/precalc.h"

#include "core/frame.h"
#include "engine/mesh.h"
#include "engine/raster.h"
#include "gen/sprites.h"
#include "platform/platform.h"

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
    update_progress(7); // washer
    update_progress(7); // glow rosette
    update_progress(8); // sphere with light beams
    update_progress(8); // pumping sphere
    update_progress(8); // rounded cube
    update_progress(8); // gear rings
    update_progress(8); // wobbling blob
    update_progress(8); // star tunnel
    update_progress(8); // wave grid
    update_progress(8); // dividing cell
    update_progress(8); // coil tube
    update_progress(8); // finale
    clear_image(frame_buffer);
}

} // namespace vantor
