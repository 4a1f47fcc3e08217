// Writes the GI data files of a small planar scene for tests and tools: two
// systems of 4 x 4 texels side by side in one atlas on the plane y = 0
// (normals up), and a probe set of two probes above them. Per system the
// input workspace, visibility, radiosity core (4 x 4 output, 4 x 4 albedo),
// texture-albedo workspace, radiosity normal texture and "ecm" grid (at twice
// the albedo size); per probe set its core. Files are named as the engine's
// GI store names them: <folder>/<first two hex digits>/<32 hex digits>.<kind>.
#pragma once

#include "Platform/Enlighten/GeoCore.h"

#include <cstdint>
#include <string>

struct GIPlaneScene
{
    static constexpr int kSystemCount = 2;
    Geo::GeoGuid systems[kSystemCount];
    Geo::GeoGuid probeSet;
};

// The scene's fixed identifiers.
GIPlaneScene GetGIPlaneScene();
// "<first two hex digits>/<32 hex digits>.<extension>" of an identifier's bytes.
std::string MakeGISceneFileName(const Geo::GeoGuid& id, const char* extension);
// False when a folder or file could not be written.
bool WriteGIPlaneScene(const std::string& folder);
