// The two attribute classes of image effects, read on a script's
// OnRenderImage: ImageEffectOpaque (the effect runs after the opaque
// geometry) and ImageEffectTransformsToLDR (its output is low dynamic
// range). They carry no fields.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"

namespace OrvixEngine
{
struct ImageEffectOpaque : System::Attribute
{
    void Ctor() {}
};

struct ImageEffectTransformsToLDR : System::Attribute
{
    void Ctor() {}
};
} // namespace OrvixEngine
