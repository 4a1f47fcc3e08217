// A point taken through a full 4x4 matrix, projective row included, and
// divided by its w: for projections and for matrices that may carry one.
// Kept out of Matrix4x4f.h so that the few users pay for it alone.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"

#include <cmath>

// False, with out (0, 0, 0), when |w| <= 1e-7 leaves nothing to divide by.
inline bool PerspectiveMultiplyPoint3(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f();
        return false;
    }
    out = m.MultiplyPoint3(p) / w;
    return true;
}
