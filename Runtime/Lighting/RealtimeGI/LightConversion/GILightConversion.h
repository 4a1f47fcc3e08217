// Engine lights in the kit's input-light form, and the falloff table every
// converted light shares. Main thread.
#pragma once

#include "Platform/Enlighten/CpuSystem.h"

class Light;

// The kit's falloff table sampled from the engine's attenuation curve.
struct LightAttenuationTable
{
    float values[Enlighten::kFalloffTableSize];
};
// The table of the real-time GI, built on first use and kept for the
// process (the runtime manager will own it).
const LightAttenuationTable* GetLightAttenuationTable();

// Fills the record from the light; false when the light takes no part in
// real-time GI (a kind the kit lacks: type -1; no bounce light: the type is
// still written).
bool ConvertLightForGI(const Light& light, Enlighten::InputLight& record);
// Where the light travels, as (x, y, z, 0): the rotated +Z axis; zero for
// point lights.
void GetLightGIDirection(const Light& light, float out[4]);
