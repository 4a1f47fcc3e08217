// Engine lights in the kit's input-light form. Main thread.
#pragma once

#include "Platform/Enlighten/CpuSystem.h"

class Light;

// Fills the record from the light; false when the light takes no part in
// real-time GI (a kind the kit lacks: type -1; no bounce light: the type is
// still written). The falloff table stays the caller's: every light points
// at the runtime manager's one table.
bool ConvertLightForGI(const Light& light, Enlighten::InputLight& record);
// Where the light travels, as (x, y, z, 0): the rotated +Z axis; zero for
// point lights.
void GetLightGIDirection(const Light& light, float out[4]);
