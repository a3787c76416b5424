#include "scenes/show.h"

#include "core/frame.h"
#include "core/numeric.h"
#include "core/precalc.h"
#include "core/state.h"
#include "core/timing.h"
#include "engine/engine_state.h"
#include "engine/mesh.h"
#include "engine/raster.h"
#include "gen/gen_state.h"
#include "gen/sprites.h"
#include "music/music_state.h"
#include "music/song.h"
#include "music/sound.h"

namespace vantor {

void run_step(int number) {
    const ShowStep& step = SHOW_STEPS[number - 1];
    timeline.current_step = number;
    set_clip_window(step.clip);
    step.run(step);
    set_clip_window(WHOLE_PICTURE);
}

void run_demo() {
    sound_play(music.song_handle);
    for (int number = 1; number <= TIMELINE_STEP_COUNT; ++number) {
        run_step(number);
        if (number < TIMELINE_STEP_COUNT) reset_scene_state();
    }
    timeline.current_step = 0;
}

void reset_show_state() {
    restart(random_state);
    restart(frame);
    restart(timing);
    restart(timeline);
    restart(progress);
    restart(engine);
    restart(gen);
    restart(music);
    restart(tunnel);
    restart(coil);
    restart(blob);
    restart(cube);
    restart(washer);
    restart(swirl);
    restart(beams);
    restart(pump);
    restart(wave);
    restart(wheels);
    restart(cell);
    restart(finale);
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
    build_geosphere(); // gen.geosphere_levels is still 2 here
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
    clear_image(frame.buffer);
}

} // namespace vantor
