// A tiny hand-built system for the kit's solver tests.
#pragma once

#include "Platform/Enlighten/GeoData.h"

#include <cstdint>

// A 2 x 2 output over a plane at y = 0: texels 0 and 1 face up, texel 2
// faces down, texel 3 has no point. Albedo is 2 x 2 with the same uvs.
struct GITestPlane
{
    Enlighten::InputPoint points[3] = {
        {{0, 0, 0}, {0, 1, 0}, {0.25f, 0.25f}},
        {{1, 0, 0}, {0, 1, 0}, {0.75f, 0.25f}},
        {{0, 0, 1}, {0, -1, 0}, {0.25f, 0.75f}},
    };
    std::uint32_t texelPoints[4] = {0, 1, 2, Enlighten::kNoInputPoint};
    Enlighten::RadiosityCore core;
    Enlighten::InputWorkspace input;
    float albedo[16] = {0.5f, 0.5f, 0.5f, 1, 1, 0.25f, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1};
    float emission[16] = {0, 0, 0, 0, 0.125f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    GITestPlane()
    {
        core.systemId = Geo::GeoGuid{7, 8};
        core.outputWidth = core.outputHeight = core.albedoWidth = core.albedoHeight = 2;
        core.texelPoints = texelPoints;
        input.systemId = core.systemId;
        input.pointCount = 3;
        input.points = points;
    }
};
