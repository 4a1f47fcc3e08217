// GI systems that write into shared real-time lightmap atlases: every system
// of an atlas hands the kit a pointer into the CPU pixels of the atlas's
// textures at its offset, so the solver writes its rectangle in place. One
// record per atlas holds the textures, what changed since the last upload and
// how many outputs point in; the update manager's factory makes these systems.
//
// Main thread, except CommitOutputs, which the kit's workers call after a
// solve (it only raises change marks), and the use counts, changed
// atomically.
#pragma once

#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <atomic>
#include <cstdint>
#include <map>

class EnlightenSceneMapping;
class GIDataStore;
class Texture2D;

enum : int
{
    kAtlasIrradiance = 0,
    kAtlasDirectionalIrradiance = 1,
    kAtlasDirectionality = 2,
    kAtlasTextureCount = 3,
};

struct AtlasTextureRecord
{
    InstanceID textureIDs[kAtlasTextureCount] = {}; // 0: none
    std::atomic<bool> changed[kAtlasTextureCount] = {};
    // Outputs pointing into the textures.
    std::atomic<std::int32_t> useCount{0};
};

// Destroys the record's textures, unless an output still points in (then the
// error is reported and nothing changes).
void ReleaseAtlasTextures(AtlasTextureRecord& record);

// The atlas records by atlas hash, with the upload and clean-up the frame
// update runs. Destroying the map releases and deletes every record.
class AtlasTextureRecords
{
public:
    AtlasTextureRecords() = default;
    ~AtlasTextureRecords();
    AtlasTextureRecords(const AtlasTextureRecords&) = delete;
    AtlasTextureRecords& operator=(const AtlasTextureRecords&) = delete;

    AtlasTextureRecord* Find(const Hash128& atlasHash) const;
    // The atlas's record, made (no textures, no uses) when missing.
    AtlasTextureRecord& FindOrCreate(const Hash128& atlasHash);
    std::size_t GetCount() const { return m_Records.size(); }

    // Re-uploads every changed texture (mips untouched) and clears its mark;
    // raises the texture counter once when anything was uploaded.
    void UploadChangedTextures();
    // Releases and deletes the records no output uses any more.
    void ReleaseUnusedRecords();
    std::uint32_t GetTextureCounter() const { return m_TextureCounter; }

private:
    std::map<Hash128, AtlasTextureRecord*> m_Records;
    std::uint32_t m_TextureCounter = 0;
};

class AtlasedSystem;

// What the atlased systems read of the real-time GI state; the runtime
// manager will own it and install it for as long as it lives.
struct GIAtlasContext
{
    const EnlightenSceneMapping* sceneMapping = nullptr;
    GIDataStore* dataStore = nullptr;
    AtlasTextureRecords* records = nullptr;
    // The current system set by radiosity-system hash.
    std::map<Hash128, AtlasedSystem*> currentSystems;
};
void SetGIAtlasContext(GIAtlasContext* context);
GIAtlasContext* GetGIAtlasContext();

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::RadiosityCore* core, const Enlighten::InputWorkspace* input,
                  const Enlighten::ClusteredVisibility* visibility)
        : CpuSystem(core, input, visibility)
    {
    }
    // Gives back one use per output that points into the atlas.
    ~AtlasedSystem() override;

    // The allocator is not used: the output points into the atlas (or
    // nowhere, with pitch 0).
    void AllocateOutputTexture(Enlighten::IGpuTextureAllocator* allocator,
                               std::uint32_t index) override;
    // Clears each flagged output's flag and marks its atlas texture changed.
    void CommitOutputs() override;

    AtlasTextureRecord* GetAtlasRecord() const { return m_Record; }

private:
    AtlasTextureRecord* m_Record = nullptr;
};

// The output's place in the system's atlas, creating the atlas's record and
// textures as needed and taking one use; null (no use taken, outRecord null
// when the system has no atlas) for a system the scene mapping does not
// place, whose rectangle lies outside its atlas, or whose texture could not
// be made.
void* AllocateAtlasOutput(GIAtlasContext& context, const Enlighten::CpuSystem& system,
                          AtlasTextureRecord*& outRecord, std::uint32_t outputIndex);
// The atlas's row pitch in bytes; 0 when the system has no atlas.
std::uint32_t GetAtlasRowPitch(const GIAtlasContext& context, const Hash128& systemHash);
// Slot k of the atlas texture of the current system with the radiosity hash.
Texture2D* GetAtlasTexture(const Hash128& radiosityHash, int textureIndex);
// Hands the lightmap settings one texture triple per atlas of the scene
// mapping; missing textures are the built-in black one.
void BuildRealtimeLightmapTable();

// The update manager whose systems are atlased systems.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties, void* reserved)
        : MultithreadCpuUpdateManager(properties, reserved)
    {
    }
    Enlighten::CpuSystem*
    CreateSystemObject(const Enlighten::RadiosityCore* core, const Enlighten::InputWorkspace* input,
                       const Enlighten::ClusteredVisibility* visibility) override;
};
// Through the kit's allocator; released with the kit's Release. Null when the
// allocator gave nothing.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
