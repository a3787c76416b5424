/*
 * Builds two grey sprites and a sphere made of triangles, kept as three consecutive Vec3f per
 * triangle in geosphere_vertices. build_geosphere starts from the octahedron and runs
 * gen.geosphere_levels subdivision steps. Each step writes four child triangles per parent into
 * geosphere_output and copies them back.
 */
#include "gen/sprites.h"
#include "gen/gen_state.h"

#include <cmath>
#include <cstring>

namespace vantor {

alignas(64) uint32_t disc_sprite[SPRITE_SIZE * SPRITE_SIZE];
alignas(64) uint32_t flare_sprite[SPRITE_SIZE * SPRITE_SIZE];

Vec3f geosphere_vertices[GEOSPHERE_MAX_VERTICES];
Vec3f geosphere_output[GEOSPHERE_MAX_VERTICES];

namespace {

// The value goes into all four bytes, top byte included, so it must stay at most 255; the callers
// here keep it there.
uint32_t grey(uint32_t value) {
    return value * 0x01010101u;
}

// The octahedron, three corners per triangle, each wound like its neighbours so
// that subdivision keeps one winding over the whole sphere.
const int16_t octahedron[72] = {
    1,  0,  0, 0,  0,  1, 0,  1,  0,  //
    0,  1,  0, 0,  0,  1, -1, 0,  0,  //
    -1, 0,  0, 0,  0,  1, 0,  -1, 0,  //
    0,  -1, 0, 0,  0,  1, 1,  0,  0,  //
    1,  0,  0, 0,  1,  0, 0,  0,  -1, //
    0,  1,  0, -1, 0,  0, 0,  0,  -1, //
    -1, 0,  0, 0,  -1, 0, 0,  0,  -1, //
    0,  -1, 0, 1,  0,  0, 0,  0,  -1,
};

// The midpoint of p and q pushed out onto the unit sphere, every intermediate
// stored in single precision.
Vec3f edge_point(const Vec3f& p, const Vec3f& q) {
    // The sum is done in long double and rounded once to float, so the length below is taken from
    // the stored float coordinates.
    Vec3f m{static_cast<float>((static_cast<long double>(p.x) + q.x) * 0.5),
            static_cast<float>((static_cast<long double>(p.y) + q.y) * 0.5),
            static_cast<float>((static_cast<long double>(p.z) + q.z) * 0.5)};
    const long double x = m.x, y = m.y, z = m.z;
    const float length2 = static_cast<float>(x * x + y * y + z * z);
    // Equal and opposite corners give a zero midpoint, which is returned as it is instead of being
    // divided by a zero length.
    if (length2 != 0.0f) {
        const float f = static_cast<float>(1.0L / std::sqrt(static_cast<long double>(length2)));
        m.x = static_cast<float>(static_cast<long double>(m.x) * f);
        m.y = static_cast<float>(static_cast<long double>(m.y) * f);
        m.z = static_cast<float>(static_cast<long double>(m.z) * f);
    }
    return m;
}

} // namespace

void build_disc_sprite() {
    for (int r = 0; r < SPRITE_SIZE; ++r) {
        for (int c = 0; c < SPRITE_SIZE; ++c) {
            const int x = c - 64, y = r - 64;
            // No distance lands on a half, so the rounding rule does not matter.
            const long d = std::lround(4.0L * std::sqrt(static_cast<long double>(x * x + y * y)));
            long value = d < 256 ? 255 - d : 0;
            if (value > 170) value = 170;
            disc_sprite[r * SPRITE_SIZE + c] = grey(static_cast<uint32_t>(value));
        }
    }
}

void build_flare_sprite() {
    for (int i = 0; i < SPRITE_SIZE; ++i) {
        for (int j = 0; j < SPRITE_SIZE; ++j) {
            // dy grows upwards and r is twice the distance, so the ring below sits about 13.5
            // pixels out.
            const double dx = j - 64, dy = 64 - i;
            const double r = 2.0 * std::sqrt(dx * dx + dy * dy);
            double v = 0.15 * std::exp(-0.006 * r * r) + 0.85 * std::exp(-0.03 * r);
            // Between r = 24.4 and 29.6, t runs from 0 at r = 27 to 1 at either edge. The
            // smoothstep term adds 0.1 at the middle and fades to 0 at the edges.
            if (r >= 24.4 && r <= 29.6) {
                const double t = std::fabs(r - 27.0) / 2.6;
                v = v + 0.1 * (1.0 - (3.0 - 2.0 * t) * t * t);
            }
            v = v + 0.1 / (1.0 + 0.1 * r);
            if (v > 1.0) v = 1.0;
            // After the clamp, v x 255 fits a byte, and the cast truncates.
            flare_sprite[i * SPRITE_SIZE + j] = grey(static_cast<uint32_t>(v * 255.0));
        }
    }
}

void build_geosphere() {
    // Levels above GEOSPHERE_MAX_LEVELS leave the arrays as the last build left them.
    if (gen.geosphere_levels > GEOSPHERE_MAX_LEVELS) return;
    for (int i = 0; i < 24; ++i) {
        geosphere_vertices[i] = {static_cast<float>(octahedron[3 * i]),
                                 static_cast<float>(octahedron[3 * i + 1]),
                                 static_cast<float>(octahedron[3 * i + 2])};
    }
    int triangles = 8;
    for (int level = 0; level < gen.geosphere_levels; ++level) {
        // Children go to a second array because writing them in place would overwrite parents not
        // yet read.
        Vec3f* next = geosphere_output;
        for (int t = 0; t < triangles; ++t) {
            const Vec3f a = geosphere_vertices[3 * t];
            const Vec3f b = geosphere_vertices[3 * t + 1];
            const Vec3f c = geosphere_vertices[3 * t + 2];
            const Vec3f ab = edge_point(a, b);
            const Vec3f ac = edge_point(a, c);
            const Vec3f bc = edge_point(b, c);
            const Vec3f children[12] = {a, ab, ac, ab, b, bc, ac, ab, bc, ac, bc, c};
            std::memcpy(next, children, sizeof children);
            next += 12;
        }
        // The count of triangles grows 8, 32, 128 at level 2, which is 384 vertices.
        triangles *= 4;
        std::memcpy(geosphere_vertices, geosphere_output, sizeof(Vec3f) * 3 * triangles);
    }
}

} // namespace vantor
