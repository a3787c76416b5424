// The back-face test the mesh drawers share: the sign of the screen triangle's
// cross product, (y1 - y0)(x2 - x0) - (y2 - y0)(x1 - x0). Positive faces away.
#pragma once
#include <cstdint>

#include "core/numeric.h"
#include "engine/raster.h"

namespace vantor {

// Wrapping, like the 32-bit products it stands for: corners far behind the
// eye project to extreme values.
inline int32_t screen_winding(const TexVertex* v) {
    return wrap_sub(wrap_mul(wrap_sub(v[1].y, v[0].y), wrap_sub(v[2].x, v[0].x)),
                    wrap_mul(wrap_sub(v[2].y, v[0].y), wrap_sub(v[1].x, v[0].x)));
}

} // namespace vantor
