// The float, vector and colour forms of SetIfChanged.
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"

#include <cmath>

namespace OrvixEngine::UI
{
namespace
{
// NaN == NaN is false, so without the isnan test setting NaN over NaN would report a change each
// time. Zero and negative zero compare equal, so swapping them is no change.
bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

bool SetIfChanged(float& stored, float value)
{
    if (SameFloat(stored, value))
        return false;
    stored = value;
    return true;
}

bool SetIfChanged(Vector2& stored, Vector2 value)
{
    if (SameFloat(stored.x, value.x) && SameFloat(stored.y, value.y))
        return false;
    // One differing component is enough to replace both.
    stored = value;
    return true;
}

bool SetIfChanged(Color& stored, Color value)
{
    if (stored.r == value.r && stored.g == value.g && stored.b == value.b && stored.a == value.a)
        return false;
    stored = value;
    return true;
}
} // namespace OrvixEngine::UI
