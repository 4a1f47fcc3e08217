// An axis-aligned box by its two corners.
#pragma once

#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
// The corners are kept as given, with no reordering; a minimum above its maximum stands for an
// empty box.
class PxBounds3
{
public:
    // Inverted on all axes, so that the first include of a finite box yields exactly that box.
    PxBounds3() : minimum(PX_MAX_F32), maximum(-PX_MAX_F32) {}
    PxBounds3(const PxVec3& minimumCorner, const PxVec3& maximumCorner)
        : minimum(minimumCorner), maximum(maximumCorner)
    {
    }

    static PxBounds3 centerExtents(const PxVec3& center, const PxVec3& extents)
    {
        return PxBounds3(center - extents, center + extents);
    }

    // Looks at x alone, which is enough to recognise the default box.
    bool isEmpty() const { return minimum.x > maximum.x; }
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    // Half the size along each axis, as centerExtents takes it: corners -1 and 3 give centre 1 and
    // extent 2.
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
    PxVec3 getDimensions() const { return maximum - minimum; }
    void include(const PxBounds3& b)
    {
        minimum = minimum.minimum(b.minimum);
        maximum = maximum.maximum(b.maximum);
    }
    bool intersects(const PxBounds3& b) const
    {
        // Boxes that merely touch count as intersecting, since only a strict gap on some axis
        // separates them.
        return !(b.minimum.x > maximum.x || minimum.x > b.maximum.x || b.minimum.y > maximum.y ||
                 minimum.y > b.maximum.y || b.minimum.z > maximum.z || minimum.z > b.maximum.z);
    }

    PxVec3 minimum, maximum;
};
} // namespace physx
