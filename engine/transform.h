// Point transform with perspective projection, and the depth sort that orders
// faces far to near for the painter's drawing.
#pragma once
#include <cstdint>

#include "core/bounded_double.h"

namespace vantor {

// A point or normal: x to the right, y downwards, z towards the viewer.
struct Vec3i {
    int32_t x, y, z;
};
static_assert(sizeof(Vec3i) == 12);

// A triangle of a face list: three vertex indices (not multiplied by 3).
struct Face {
    int32_t a, b, c;
};
static_assert(sizeof(Face) == 12);

struct SortItem {
    int32_t id;  // face number
    int32_t key; // ordered as unsigned
};
static_assert(sizeof(SortItem) == 8);

inline constexpr int MAX_PROJECTED_POINTS = 3000;
inline constexpr int MAX_PROJECTED_NORMALS = 5000;
inline constexpr int MAX_SORT_ITEMS = 4000;

// Scales, rotates (about Y, then X, then Z, angles in 1/256 turns), translates by
// timeline.offset_x/y/z (core/timeline.h) and projects count points of src into dst;
// every step truncates to int. src is left as it is.
// Worked out in N: long double throughout, or (Bounded) in double where that
// gives the same int for sure, long double otherwise; the tests run both.
template <class N = SceneNumber>
void transform_points(const Vec3i* src, Vec3i* dst, float angle_about_x, float angle_about_y,
                      float angle_about_z, int count, float scale, float perspective);

// Sorts the first count records of items by unsigned key, stably, through
// scratch. Afterwards items is in full-key order and scratch in the order of the
// keys' low 24 bits; the drawers read scratch (their keys are below 2^24).
void depth_sort(SortItem* items, SortItem* scratch, int count);

// One stable counting pass on byte number byte (0 = lowest) of the keys.
void radix_sort_pass(int byte, int count, const SortItem* src, SortItem* dst);

// The drawers' key of the face with corners a, b, c (vertex indices): mean
// depth, truncated toward zero, plus 400.
int32_t face_depth_key(const Vec3i* points, int32_t a, int32_t b, int32_t c);
// Keys the first count faces by face_depth_key over points and depth-sorts
// them: the drawing order, far to near, is then scratch[0..count).
void sort_faces(const Face* faces, int count, const Vec3i* points, SortItem* items,
                SortItem* scratch);

} // namespace vantor
