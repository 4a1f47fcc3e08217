// Writes the GI data files of a small planar scene for tests and tools: two
// systems of 4 x 4 texels side by side in one atlas on the plane y = 0
// (normals up), and a probe set of two probes above them. Per system the
// input workspace, visibility, radiosity core (4 x 4 output, 4 x 4 albedo),
// texture-albedo workspace, radiosity normal texture and "ecm" grid (at twice
// the albedo size); per probe set its core. Files are named as the engine's
// GI store names them: <folder>/<first two hex digits>/<32 hex digits>.<kind>.
// The scene mapping that places the systems in their atlas comes beside them.
#pragma once

#include "Platform/Enlighten/GeoCore.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Lighting/LightmapSettings/EnlightenSceneMapping.h"

#include <cstdint>
#include <string>
#include <vector>

struct GIPlaneScene
{
    static constexpr int kSystemCount = 2;
    Geo::GeoGuid systems[kSystemCount];
    Geo::GeoGuid probeSet;
};

// The scene's fixed identifiers.
GIPlaneScene GetGIPlaneScene();
// The hash whose bytes are the identifier's (the scene's systems and probe
// set are named by their identifiers).
Hash128 GetGISceneHash(const Geo::GeoGuid& id);
// "<first two hex digits>/<32 hex digits>.<extension>" of an identifier's bytes.
std::string MakeGISceneFileName(const Geo::GeoGuid& id, const char* extension);
// False when a folder or file could not be written.
bool WriteGIPlaneScene(const std::string& folder);
// The scene mapping the lightmap settings read for the scene: renderer i
// (renderers[i], kInstanceIDNone for none) lit by system i, which lies at
// (4 i, 0) in one square atlas of side 8, whose hash starts with
// kGIPlaneAtlasHashByte (the rest zero).
void MakeGIPlaneSceneMapping(EnlightenSceneMapping& mapping,
                             const InstanceID (&renderers)[GIPlaneScene::kSystemCount]);
inline constexpr std::uint8_t kGIPlaneAtlasHashByte = 0xA7;
// The same placement for two systems of one's own identifiers (their files
// written with WriteGIPlaneSystem), in an atlas whose hash starts with the byte.
void MakeGIPlaneSceneMapping(EnlightenSceneMapping& mapping,
                             const InstanceID (&renderers)[GIPlaneScene::kSystemCount],
                             const Geo::GeoGuid (&systems)[GIPlaneScene::kSystemCount],
                             std::uint8_t atlasHashByte);
// Each system alone in an atlas of side 4 (hashes starting with
// kGIPlaneAtlasHashByte + i), its renderer at scale-offset (1, 1, 0, 0): the
// renderer's scale-offset in its system is also the one in its atlas.
void MakeGIPlaneSceneMappingWithOwnAtlases(
    EnlightenSceneMapping& mapping, const InstanceID (&renderers)[GIPlaneScene::kSystemCount]);
// The six files of one 4 x 4 system with the identifier, placed at x in
// [index, index + 1] with its albedo instance `index`.
bool WriteGIPlaneSystem(const std::string& folder, const Geo::GeoGuid& id, int index);
// `count` such systems side by side with generated identifiers; their hashes
// are appended in order. False when a file could not be written.
bool WriteGIPlaneSystems(const std::string& folder, int count, std::vector<Hash128>& outHashes);
