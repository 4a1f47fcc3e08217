/*
 * Builds flat square GI systems in memory, writes each kind of data to its own file, and fills
 * scene mappings that place two such systems in atlases. The scene writer makes the folder, sends
 * each system through the single-system writer and then adds the probe set; the counted variant
 * takes the same path with generated identifiers. File names and mapping hashes come from the same
 * identifier-to-hash conversion, which is what ties a mapping to the files of its systems. After
 * the first failed write the rest are skipped, and files already written stay on disk.
 */
#include "Tools/GISceneWriter/GISceneWriter.h"

#include "Platform/Enlighten/GeoData.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Lighting/RealtimeGI/GIDataFiles.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
// Texels along each side of a system, for output and albedo alike. The point, sky and instance
// counts (16), the grid side (8) and the atlas sizes and offsets derive from it.
constexpr std::uint32_t kSide = 4;

// Opens the file and lets the callback fill it through a stream. True needs the callback's
// success, a stream still good afterwards and a successful close.
bool WriteFile(const std::string& folder, const Geo::GeoGuid& id, const char* extension,
               const std::function<bool(Geo::IGeoStream&)>& write)
{
    const std::string name = MakeGISceneFileName(id, extension);
    // The first two characters of the name are its subfolder, which has to exist before the open;
    // if it could not be made, the open below fails and reports it.
    FileSystemEntry(std::string(folder + "/" + name.substr(0, 2)).c_str()).MakeDirectory();
    FileAccessor file;
    if (!file.Open(std::string(folder + "/" + name).c_str(), kFileModeWrite))
        return false;
    bool written = false;
    {
        // The inner scope ends the stream's life before the file it was built on is closed.
        OrvixGeoStream stream(file);
        written = write(stream) && stream.IsGood();
    }
    // Close stands first so that the file is closed even when the write failed.
    return file.Close() && written;
}

bool WriteWords(Geo::IGeoStream& stream, const std::vector<std::uint32_t>& words)
{
    // The return value is compared with the element count, so a short write counts as a failure.
    return stream.WriteElements(words.data(), 4, words.size()) == words.size();
}
} // namespace

GIPlaneScene GetGIPlaneScene()
{
    GIPlaneScene scene;
    scene.systems[0] = Geo::GeoGuid{0x0123456789ABCDEFull, 0x1111111111111111ull};
    scene.systems[1] = Geo::GeoGuid{0xFEDCBA9876543210ull, 0x2222222222222222ull};
    scene.probeSet = Geo::GeoGuid{0x5555555555555555ull, 0x3333333333333333ull};
    return scene;
}

Hash128 GetGISceneHash(const Geo::GeoGuid& id)
{
    Hash128 hash;
    id.ToBytes(hash.bytes);
    return hash;
}

std::string MakeGISceneFileName(const Geo::GeoGuid& id, const char* extension)
{
    return MakeGIDataFileName(GetGISceneHash(id), extension);
}

// The records below receive data() pointers into the local vectors, so those vectors must stay
// alive and keep their size until the last write is done.
bool WriteGIPlaneSystem(const std::string& folder, const Geo::GeoGuid& id, int index)
{
    using namespace Enlighten;
    FileSystemEntry(folder.c_str()).MakeDirectory();
    const int s = index;
    bool ok = true;
    // One input point at each texel centre; system s sits at x in [s, s + 1].
    std::vector<InputPoint> points;
    std::vector<std::uint32_t> texelPoints;
    std::vector<float> sky;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
        {
            // With a side of 4, x = 0 gives u = 0.125 and x = 3 gives 0.875; system 1 therefore
            // has its points at x from 1.125 to 1.875.
            const float u = (float(x) + 0.5f) / float(kSide), v = (float(y) + 0.5f) / float(kSide);
            points.push_back(InputPoint{{float(s) + u, 0.0f, v}, {0.0f, 1.0f, 0.0f}, {u, v}});
            // The size is read before the push, so texel i refers to point i, row by row.
            texelPoints.push_back(std::uint32_t(texelPoints.size()));
            sky.push_back(1.0f);
        }
    std::vector<std::uint32_t> instances(kSide * kSide, std::uint32_t(s));

    InputWorkspace input;
    input.systemId = id;
    input.pointCount = std::uint32_t(points.size());
    input.points = points.data();
    ClusteredVisibility visibility;
    visibility.pointCount = std::uint32_t(sky.size());
    visibility.skyVisibility = sky.data();
    RadiosityCore core;
    core.systemId = id;
    core.outputWidth = core.outputHeight = core.albedoWidth = core.albedoHeight = kSide;
    core.texelPoints = texelPoints.data();
    TextureAlbedoWorkspace albedo;
    albedo.width = albedo.height = kSide;
    // The count must exceed the instance index stored in the texels: index 0 or 1 gives 2, index 5
    // gives 6.
    albedo.instanceCount = std::uint32_t(s) + 1 > GIPlaneScene::kSystemCount
                               ? std::uint32_t(s) + 1
                               : GIPlaneScene::kSystemCount;
    albedo.texelInstances = instances.data();

    ok = ok && WriteFile(folder, id, "iws.neo",
                         [&](Geo::IGeoStream& out) { return WriteInputWorkspace(out, input); });
    ok = ok &&
         WriteFile(folder, id, "vis",
                   [&](Geo::IGeoStream& out) { return WriteClusteredVisibility(out, visibility); });
    ok = ok && WriteFile(folder, id, "rsc.neo",
                         [&](Geo::IGeoStream& out) { return WriteRadiosityCore(out, core); });
    ok = ok &&
         WriteFile(folder, id, "taw",
                   [&](Geo::IGeoStream& out) { return WriteTextureAlbedoWorkspace(out, albedo); });
    // The radiosity normal texture: width, height, then up-facing texels.
    std::vector<std::uint32_t> normals = {kSide, kSide};
    // The resize keeps the two size words and fills only the added ones, 18 words in all.
    normals.resize(2 + kSide * kSide, 0xFF80FF80u);
    ok = ok && WriteFile(folder, id, "rnt",
                         [&](Geo::IGeoStream& out) { return WriteWords(out, normals); });
    // The "ecm" grid at twice the albedo size: every cell the system's instance.
    std::vector<std::uint32_t> grid = {2 * kSide, 2 * kSide};
    // A side of 8 gives 64 cells, so 66 words with the two size words in front.
    grid.resize(2 + 4 * kSide * kSide, std::uint32_t(s));
    ok = ok &&
         WriteFile(folder, id, "ecm", [&](Geo::IGeoStream& out) { return WriteWords(out, grid); });
    return ok;
}

bool WriteGIPlaneSystems(const std::string& folder, int count, std::vector<Hash128>& outHashes)
{
    for (int i = 0; i < count; ++i)
    {
        // The second half holds i itself, so identifiers within one call differ; the same i gives
        // the same identifier in each call, and so the same file names.
        const Geo::GeoGuid id{0x9E3779B97F4A7C15ull * std::uint64_t(i + 1), std::uint64_t(i)};
        if (!WriteGIPlaneSystem(folder, id, i))
            return false;
        // Hashes are appended without clearing the vector, and after a failure those of the
        // systems finished before it remain.
        outHashes.push_back(GetGISceneHash(id));
    }
    return true;
}

bool WriteGIPlaneScene(const std::string& folder)
{
    using namespace Enlighten;
    FileSystemEntry(folder.c_str()).MakeDirectory();
    const GIPlaneScene scene = GetGIPlaneScene();
    bool ok = true;
    for (int s = 0; s < GIPlaneScene::kSystemCount; ++s)
        ok = ok && WriteGIPlaneSystem(folder, scene.systems[s], s);
    // One probe stands a unit above the centre of each system's square, at x = 0.5 and x = 1.5.
    InputPoint probes[2] = {{{0.5f, 1.0f, 0.5f}, {0, 1, 0}, {0, 0}},
                            {{1.5f, 1.0f, 0.5f}, {0, 1, 0}, {0, 0}}};
    ProbeSetCore probeCore;
    probeCore.probeSetId = scene.probeSet;
    probeCore.probeCount = 2;
    probeCore.probes = probes;
    ok = ok && WriteFile(folder, scene.probeSet, "rpc.neo",
                         [&](Geo::IGeoStream& out) { return WriteProbeSetCore(out, probeCore); });
    return ok;
}

void MakeGIPlaneSceneMapping(EnlightenSceneMapping& mapping,
                             const InstanceID (&renderers)[GIPlaneScene::kSystemCount])
{
    const GIPlaneScene scene = GetGIPlaneScene();
    MakeGIPlaneSceneMapping(mapping, renderers, scene.systems, kGIPlaneAtlasHashByte);
}

namespace
{
// Both systems in one atlas of side 8, or (ownAtlases) each alone in an atlas
// of its own side 4, where its renderer fills it.
void MakeMapping(EnlightenSceneMapping& mapping,
                 const InstanceID (&renderers)[GIPlaneScene::kSystemCount],
                 const Geo::GeoGuid (&systemIds)[GIPlaneScene::kSystemCount],
                 std::uint8_t atlasHashByte, bool ownAtlases)
{
    dynamic_array<EnlightenRendererInformation> rendererRecords(kMemTempAlloc);
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    // Stays empty: the scene has no terrain, but the mapping takes all four arrays together.
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
    {
        // A shared atlas is added once, with system 0; otherwise atlas i is added along with
        // system i, so the atlas index set below matches its position in the array.
        if (i == 0 || ownAtlases)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize =
                static_cast<std::int32_t>(kSide) * (ownAtlases ? 1 : GIPlaneScene::kSystemCount);
            // Adding i keeps the hashes of separate atlases apart: a first byte of 0xA7 gives 0xA7
            // and 0xA8.
            atlas.atlasHash.bytes[0] = static_cast<std::uint8_t>(atlasHashByte + i);
            atlas.firstSystemId = i;
            atlases.push_back(atlas);
        }
        const Hash128 hash = GetGISceneHash(systemIds[i]);
        EnlightenRendererInformation renderer;
        renderer.renderer.instanceID = renderers[i];
        // Each renderer fills its system's whole output; the scale is in
        // atlas units, the system's place in the atlas is added to the offset
        // when it is read.
        const float scale = ownAtlases ? 1.0f : 0.5f;
        // A system's 4 texels are half of the shared atlas side of 8, hence 0.5; alone in an atlas
        // of side 4 they are all of it.
        renderer.dynamicLightmapSTInSystem = Vector4f(scale, scale, 0.0f, 0.0f);
        renderer.systemId = i;
        renderer.instanceHash = hash;
        rendererRecords.push_back(renderer);
        EnlightenSystemInformation system;
        // Renderers and systems pair one to one, so system i owns a range of one record starting
        // at i.
        system.rendererIndex = static_cast<std::uint32_t>(i);
        system.rendererSize = 1;
        system.atlasIndex = ownAtlases ? i : 0;
        // In the shared atlas system 0 starts at texel 0 and system 1 at texel 4.
        system.atlasOffsetX = ownAtlases ? 0 : static_cast<std::int32_t>(kSide) * i;
        system.atlasOffsetY = 0;
        system.inputSystemHash = hash;
        system.radiositySystemHash = hash;
        systems.push_back(system);
    }
    mapping.SetData(rendererRecords, systems, atlases, chunks);
}
} // namespace

void MakeGIPlaneSceneMapping(EnlightenSceneMapping& mapping,
                             const InstanceID (&renderers)[GIPlaneScene::kSystemCount],
                             const Geo::GeoGuid (&systemIds)[GIPlaneScene::kSystemCount],
                             std::uint8_t atlasHashByte)
{
    MakeMapping(mapping, renderers, systemIds, atlasHashByte, false);
}

void MakeGIPlaneSceneMappingWithOwnAtlases(
    EnlightenSceneMapping& mapping, const InstanceID (&renderers)[GIPlaneScene::kSystemCount])
{
    // The temporary scene lives until the call returns, so its array can be passed by reference.
    MakeMapping(mapping, renderers, GetGIPlaneScene().systems, kGIPlaneAtlasHashByte, true);
}
