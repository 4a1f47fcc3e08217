// OrvixEngine.Light: the wrapper of a light component. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"

namespace OrvixEngine
{
struct Light : Behaviour
{
    Color get_color();
    void set_color(Color value);
    float get_intensity();
    // Kept within 0..8.
    void set_intensity(float value);
    float get_shadowStrength();
    void set_shadowStrength(float value);
    void set_shadowBias(float value);
};
} // namespace OrvixEngine
