// One float for the tween kit to animate where no engine property fits.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace Kelvandor
{
struct FloatHolder : System::Object
{
    float value;

    void Ctor() {}
};
} // namespace Kelvandor
