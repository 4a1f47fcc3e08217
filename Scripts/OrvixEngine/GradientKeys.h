// OrvixEngine.GradientColorKey and OrvixEngine.GradientAlphaKey: a gradient's
// keys as plain values (a colour or an alpha at a time from 0 to 1).
#pragma once

#include "Scripts/OrvixEngine/Color.h"

namespace OrvixEngine
{
struct GradientColorKey
{
    Color color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};
} // namespace OrvixEngine
