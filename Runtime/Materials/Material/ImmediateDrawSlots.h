// What a script's Material.SetPass leaves for immediate drawing: the shader of
// the material last set up and the channel layout its pass returned. GL and
// DrawMeshNow draw with them; a refused SetPass leaves both as they were.
// Main thread only.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"

class ChannelAssigns;
class Shader;

namespace Orvix
{
struct ImmediateDrawSlots
{
    PPtr<Shader> shader;
    const ChannelAssigns* channels = nullptr;
};

ImmediateDrawSlots& GetImmediateDrawSlots();
} // namespace Orvix
