#include "engine/transform.h"

#include <cmath>

#include "core/numeric.h"
#include "core/timeline.h"

namespace vantor {

Vec3i projected_points[MAX_PROJECTED_POINTS];
Vec3i projected_normals[MAX_PROJECTED_NORMALS];
SortItem sort_items[MAX_SORT_ITEMS];
SortItem sort_scratch[MAX_SORT_ITEMS];
SortItem object_sort_items[MAX_SORT_ITEMS];
SortItem object_sort_scratch[MAX_SORT_ITEMS];

namespace {

// Shared by every pass; 16 bits are plenty for 4000 records.
int16_t radix_counts[256];
int16_t radix_offsets[256];

// Angles are in 1/256 of a turn.
long double radians(float angle) {
    return static_cast<long double>(angle) * (PI * 0.0078125);
}

} // namespace

void transform_points(const Vec3i* src, Vec3i* dst, float angle_about_x, float angle_about_y,
                      float angle_about_z, int count, float scale, float perspective) {
    const long double cx = std::cos(radians(angle_about_x)), sx = std::sin(radians(angle_about_x));
    const long double cy = std::cos(radians(angle_about_y)), sy = std::sin(radians(angle_about_y));
    const long double cz = std::cos(radians(angle_about_z)), sz = std::sin(radians(angle_about_z));
    const long double s = scale;
    for (int i = 0; i < count; ++i) {
        // Each step works on the truncated results of the one before.
        const int32_t x0 = trunc_i32(src[i].x * s);
        const int32_t y0 = trunc_i32(src[i].y * s);
        const int32_t z0 = trunc_i32(src[i].z * s);
        const int32_t x1 = trunc_i32(x0 * cy + z0 * sy);
        const int32_t z1 = trunc_i32(z0 * cy - x0 * sy);
        const int32_t y2 = trunc_i32(y0 * cx - z1 * sx);
        const int32_t z2 = trunc_i32(y0 * sx + z1 * cx);
        const int32_t x3 = trunc_i32(x1 * cz - y2 * sz);
        const int32_t y3 = trunc_i32(x1 * sz + y2 * cz);
        const int32_t x4 = trunc_i32(x3 + static_cast<long double>(offset_x));
        const int32_t y4 = trunc_i32(y3 + static_cast<long double>(offset_y));
        const int32_t z4 = trunc_i32(z2 + static_cast<long double>(offset_z));
        // Nothing is clipped against the eye: points behind it come out mirrored.
        const float d =
            static_cast<float>(800.0L - wrap_mul(3, z4) * static_cast<long double>(perspective));
        dst[i].x = trunc_i32(wrap_mul(800, x4) / static_cast<long double>(d));
        dst[i].y = trunc_i32(wrap_mul(800, y4) / static_cast<long double>(d));
        dst[i].z = wrap_add(z4, 32768);
    }
}

void radix_sort_pass(int byte, int count, const SortItem* src, SortItem* dst) {
    // Capacity of the shared arrays; the counters are 16 bits wide.
    if (count > MAX_SORT_ITEMS) count = MAX_SORT_ITEMS;
    const int shift = 8 * (byte & 3);
    for (int j = 0; j < 256; ++j) radix_counts[j] = 0;
    for (int i = 0; i < count; ++i) {
        ++radix_counts[(static_cast<uint32_t>(src[i].key) >> shift) & 255];
    }
    radix_offsets[0] = 0;
    for (int j = 1; j < 256; ++j) {
        radix_offsets[j] = static_cast<int16_t>(radix_offsets[j - 1] + radix_counts[j - 1]);
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t b = (static_cast<uint32_t>(src[i].key) >> shift) & 255;
        dst[radix_offsets[b]++] = src[i];
    }
}

void depth_sort(SortItem* items, SortItem* scratch, int count) {
    radix_sort_pass(0, count, items, scratch);
    radix_sort_pass(1, count, scratch, items);
    radix_sort_pass(2, count, items, scratch);
    radix_sort_pass(3, count, scratch, items);
}

int32_t face_depth_key(const Vec3i* points, int32_t a, int32_t b, int32_t c) {
    const int32_t sum = wrap_add(wrap_add(points[a].z, points[b].z), points[c].z);
    return wrap_add(sum / 3, 400);
}

void sort_faces(const Face* faces, int count, const Vec3i* points, SortItem* items,
                SortItem* scratch) {
    for (int i = 0; i < count; ++i)
        items[i] = {i, face_depth_key(points, faces[i].a, faces[i].b, faces[i].c)};
    depth_sort(items, scratch, count);
}

} // namespace vantor
