// Literals the race presentation shares between its behaviours: the layers
// that the race particles and the item carousel move objects between.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor
{
namespace RaceConstants
{
// Layers every scene knows without a layer set-up of its own (the data
// builder's tag manager holds only the built-in layers): objects drawn by
// every camera, and objects the item camera draws in front of the menu.
inline System::String* NormalLayerName()
{
    return ORVIX_STR("Default");
}
inline System::String* ShowcaseLayerName()
{
    return ORVIX_STR("TransparentFX");
}
} // namespace RaceConstants
} // namespace Kelvandor
