// The race controller's racer list: one entry per racer, and the numbers of
// the chosen one that RaceContext.racerRecord holds.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor
{
struct RacerDefinition : System::Object
{
    float speed;
    float speedLevelGrowth;
    float handling;
    float speedScale;

    void Ctor() {}
};

struct RacerEntry : System::Object
{
    System::String* id;
    RacerDefinition* definition;

    void Ctor() {}
};
} // namespace Kelvandor
