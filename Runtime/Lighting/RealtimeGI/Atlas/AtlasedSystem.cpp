/*
 * Lets GI systems write their solved lighting straight into textures shared by a whole atlas. A
 * record per atlas hash holds the textures, a count of outputs in use and a changed flag per
 * texture. With a context set, AllocateOutputTexture gives a system its place in the atlas,
 * CommitOutputs flags what was solved and UploadChangedTextures sends it on. Destroying a system
 * returns its uses, after which ReleaseUnusedRecords can free the record.
 * BuildRealtimeLightmapTable publishes the texture IDs for rendering.
 */
#include "Runtime/Lighting/RealtimeGI/Atlas/AtlasedSystem.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Lighting/LightmapSettings/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSettings/LightmapTextureIDs.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Lighting/RealtimeGI/GITextures.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Borrowed from whoever calls SetGIAtlasContext, who must keep it alive while it is set. With
// null, output allocation and texture lookup do nothing.
GIAtlasContext* g_Context = nullptr;

constexpr const char* kRGBMName = "Orvix GI SystemTex RGBM";
constexpr const char* kDirectionalityName = "Orvix GI SystemTex Directionality";

Hash128 ToHash(const Geo::GeoGuid& id)
{
    Hash128 hash;
    id.ToBytes(hash.bytes);
    return hash;
}

// Records store IDs and not pointers, and each use resolves them again, so a texture destroyed
// elsewhere comes back as null and not as a dangling pointer.
Texture2D* LiveTexture(InstanceID id)
{
    return id != kInstanceIDNone ? PPtr<Texture2D>(id).Get() : nullptr;
}

void ReportError(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

// Makes slot s's texture when it has none and marks it changed; the slot's
// live texture, or null when it could not be made (ID 0 is kept).
Texture2D* EnsureSlotTexture(AtlasTextureRecord& record, int slot, int atlasSize)
{
    if (Texture2D* texture = LiveTexture(record.textureIDs[slot]))
        return texture;
    // Both kinds are RGBA32. The offsets and the row pitch in this code count on its four bytes
    // per texel.
    Texture2D* texture =
        slot == kAtlasDirectionality
            ? CreateGITexture2D(atlasSize, atlasSize, kTexFormatRGBA32, 0, kDirectionalityName)
            : CreateGITexture2D(atlasSize, atlasSize, kTexFormatRGBA32, 2, kRGBMName);
    record.textureIDs[slot] = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    // Flags the new texture so that the next upload sends it even if no system has solved yet. If
    // creation failed, the upload finds no texture and just clears the flag.
    record.changed[slot].store(true);
    return texture;
}

// The system's radiosity normals into the directionality texture at its
// offset, clipped to the atlas.
void BlitRadiosityNormals(Texture2D& target, const RadiosityNormalTexture& normals, int offsetX,
                          int offsetY, int atlasSize)
{
    // Has to come before the data is fetched, so that the write goes to this texture's own pixels
    // and not to a shared copy.
    target.UnshareTextureData();
    SharedTextureData* data = target.GetSharedData();
    if (data == nullptr || data->GetData() == nullptr || normals.texels == nullptr)
        return;
    // In an atlas of 64, normals 32 wide at offset 48 are cut to 16 columns. AllocateAtlasOutput
    // has already refused negative offsets.
    const int width = std::min(normals.width, atlasSize - offsetX);
    const int height = std::min(normals.height, atlasSize - offsetY);
    for (int y = 0; y < height; ++y)
        std::memcpy(data->GetData() + (std::size_t(offsetY + y) * atlasSize + offsetX) * 4,
                    normals.texels + std::size_t(y) * normals.width, std::size_t(width) * 4);
}
} // namespace

void SetGIAtlasContext(GIAtlasContext* context)
{
    g_Context = context;
}

GIAtlasContext* GetGIAtlasContext()
{
    return g_Context;
}

// Refuses while an output still points into the textures, since a solver could be writing there.
// Afterwards the record stays usable, because EnsureSlotTexture makes new textures for the emptied
// slots.
void ReleaseAtlasTextures(AtlasTextureRecord& record)
{
    if (record.useCount.load() > 0)
    {
        ReportError("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (InstanceID& id : record.textureIDs)
    {
        DestroyObjectNow(LiveTexture(id));
        id = kInstanceIDNone;
    }
}

// Systems must be gone before this runs: they hold plain pointers to the records and lower the use
// count in their own destructors.
AtlasTextureRecords::~AtlasTextureRecords()
{
    for (auto& entry : m_Records)
    {
        ReleaseAtlasTextures(*entry.second);
        entry.second->~AtlasTextureRecord();
        MemoryFree(entry.second, kMemGI);
    }
}

AtlasTextureRecord* AtlasTextureRecords::Find(const Hash128& atlasHash) const
{
    auto found = m_Records.find(atlasHash);
    return found != m_Records.end() ? found->second : nullptr;
}

// Each record is allocated on its own, so its address stays the same as the map grows, which the
// pointers kept by systems depend on.
AtlasTextureRecord& AtlasTextureRecords::FindOrCreate(const Hash128& atlasHash)
{
    // Indexing inserts a null pointer for a new hash, and the reference lets the new record be
    // stored without a second lookup.
    AtlasTextureRecord*& record = m_Records[atlasHash];
    if (record == nullptr)
        record = new (MemoryAllocate(sizeof(AtlasTextureRecord), kMemGI, 16, "", __LINE__))
            AtlasTextureRecord();
    return *record;
}

// Sends the flagged textures and raises the counter by at most one per call, however many were
// sent. A change in the counter therefore means that some texture has new contents.
void AtlasTextureRecords::UploadChangedTextures()
{
    bool uploaded = false;
    for (auto& entry : m_Records)
    {
        AtlasTextureRecord& record = *entry.second;
        for (int slot = 0; slot < kAtlasTextureCount; ++slot)
        {
            // Reads and clears in one atomic step before the upload, so a flag set while the
            // upload runs survives for the next call.
            if (!record.changed[slot].exchange(false))
                continue;
            if (Texture2D* texture = LiveTexture(record.textureIDs[slot]))
            {
                texture->UpdateImageData(false, false);
                uploaded = true;
            }
        }
    }
    if (uploaded)
        ++m_TextureCounter;
}

// Frees records that no output points into. The iterator moves on by hand for kept records and
// through erase for freed ones, as erasing invalidates the current one.
void AtlasTextureRecords::ReleaseUnusedRecords()
{
    for (auto it = m_Records.begin(); it != m_Records.end();)
    {
        AtlasTextureRecord* record = it->second;
        if (record->useCount.load() != 0)
        {
            ++it;
            continue;
        }
        ReleaseAtlasTextures(*record);
        record->~AtlasTextureRecord();
        MemoryFree(record, kMemGI);
        it = m_Records.erase(it);
    }
}

// Bytes from one row to the next in the whole atlas, not in the system's rectangle: an atlas of
// 512 gives 2048. An unknown system or empty atlas gives 0.
std::uint32_t GetAtlasRowPitch(const GIAtlasContext& context, const Hash128& systemHash)
{
    const EnlightenSystemAtlasInformation* atlas =
        context.sceneMapping != nullptr ? context.sceneMapping->FindAtlasBySystemHash(systemHash)
                                        : nullptr;
    return atlas != nullptr && atlas->atlasSize > 0 ? std::uint32_t(atlas->atlasSize) * 4 : 0;
}

// Finds the system's atlas, makes sure its textures exist and returns the address of the system's
// first texel. A pointer that is returned carries one use of the record, which the caller must
// give back. outRecord may be set although the result is null, when the texture or its pixels are
// unavailable, and no use is taken then.
void* AllocateAtlasOutput(GIAtlasContext& context, const Enlighten::CpuSystem& system,
                          AtlasTextureRecord*& outRecord, std::uint32_t outputIndex)
{
    const Hash128 hash = ToHash(system.GetId());
    const EnlightenSystemInformation* info =
        context.sceneMapping != nullptr ? context.sceneMapping->FindSystemByHash(hash) : nullptr;
    const EnlightenSystemAtlasInformation* atlas =
        info != nullptr ? context.sceneMapping->GetAtlasOfSystem(info) : nullptr;
    if (atlas == nullptr || context.records == nullptr)
    {
        outRecord = nullptr;
        return nullptr;
    }
    // The offsets come from scene data and the kit writes the whole output
    // at the pointer: the rectangle must lie inside the atlas.
    const Enlighten::RadiosityCore* core = system.GetRadiosityCore();
    // Sums are made in 64 bits so that large offsets cannot overflow. In an atlas of 64, offset 48
    // with width 16 ends at 64 and passes, while width 17 is refused.
    const std::int64_t size = atlas->atlasSize;
    if (core == nullptr || size <= 0 || info->atlasOffsetX < 0 || info->atlasOffsetY < 0 ||
        info->atlasOffsetX + std::int64_t(core->outputWidth) > size ||
        info->atlasOffsetY + std::int64_t(core->outputHeight) > size)
    {
        ReportError("GI system " + BytesToHexString(hash.bytes, 16) +
                    " does not lie inside its real-time lightmap atlas; it gets no output.");
        outRecord = nullptr;
        return nullptr;
    }

    AtlasTextureRecord& record = context.records->FindOrCreate(atlas->atlasHash);
    const int slot = outputIndex == Enlighten::kOutputDirectionalIrradiance
                         ? kAtlasDirectionalIrradiance
                         : kAtlasIrradiance;
    Texture2D* texture = EnsureSlotTexture(record, slot, atlas->atlasSize);
    // The directional output needs a second texture that no solver output fills: its texels come
    // from the system's stored normals and are copied in here.
    if (outputIndex == Enlighten::kOutputDirectionalIrradiance)
    {
        if (Texture2D* directionality =
                EnsureSlotTexture(record, kAtlasDirectionality, atlas->atlasSize))
        {
            const RadiosityData* data =
                context.dataStore != nullptr
                    ? context.dataStore->FindSystemData(info->radiositySystemHash)
                    : nullptr;
            if (data != nullptr && data->normalTexture != nullptr)
                BlitRadiosityNormals(*directionality, *data->normalTexture, info->atlasOffsetX,
                                     info->atlasOffsetY, atlas->atlasSize);
            // Set after the copy, so an upload cannot clear the flag before the texels are there.
            // CommitOutputs does not flag this slot, and EnsureSlotTexture does so just for new
            // textures.
            record.changed[kAtlasDirectionality].store(true);
        }
    }
    outRecord = &record;
    if (texture == nullptr)
        return nullptr; // tried again on the next allocation
    // The address below stays with the solver, so the pixels must be made the texture's own before
    // it is taken.
    texture->UnshareTextureData();
    SharedTextureData* pixels = texture->GetSharedData();
    if (pixels == nullptr || pixels->GetData() == nullptr)
        return nullptr;
    // Taken last, once no failure can follow, so the early exits have nothing to undo.
    record.useCount.fetch_add(1);
    // For an atlas of 64 and offsets x 48, y 2 this adds 2 * 64 * 4 + 48 * 4 = 704 bytes.
    return pixels->GetData() + std::size_t(info->atlasOffsetY) * std::size_t(size) * 4 +
           std::size_t(info->atlasOffsetX) * 4;
}

// A non-null output pointer is the sign that a use was taken, so it must be tested before
// SetOutput clears it.
AtlasedSystem::~AtlasedSystem()
{
    for (std::uint32_t i = 0; i < Enlighten::kOutputCount; ++i)
    {
        if (GetOutputPointer(i) != nullptr && m_Record != nullptr)
            m_Record->useCount.fetch_sub(1);
        SetOutput(i, nullptr, 0);
    }
}

// Without a context or with an index out of range, the output stays as it is. When no place is
// found, it is set to null with a pitch of 0.
void AtlasedSystem::AllocateOutputTexture(Enlighten::IGpuTextureAllocator*, std::uint32_t index)
{
    GIAtlasContext* context = GetGIAtlasContext();
    if (context == nullptr || index >= Enlighten::kOutputCount)
        return;
    AtlasTextureRecord* record = nullptr;
    void* pointer = AllocateAtlasOutput(*context, *this, record, index);
    // Only an output with a pointer holds a use: a record without one may be
    // released at the next clean-up, so the system must not keep it.
    if (pointer != nullptr)
        m_Record = record;
    SetOutput(index, pointer, pointer != nullptr ? GetAtlasRowPitch(*context, ToHash(GetId())) : 0);
}

// Passes the solver's updated marks on to the record's changed flags. It uploads nothing itself;
// UploadChangedTextures does that later.
void AtlasedSystem::CommitOutputs()
{
    for (std::uint32_t i = 0; i < Enlighten::kOutputCount; ++i)
    {
        if (!IsOutputUpdated(i))
            continue;
        // Cleared even without a record, so an old mark is not carried over to a later commit.
        ClearOutputUpdated(i);
        if (m_Record != nullptr)
            m_Record
                ->changed[i == Enlighten::kOutputDirectionalIrradiance ? kAtlasDirectionalIrradiance
                                                                       : kAtlasIrradiance]
                .store(true);
    }
}

// Goes from the radiosity hash to the current system, then to its record and the texture in that
// slot. A gap anywhere on the way gives null, as for a system that has no output yet.
Texture2D* GetAtlasTexture(const Hash128& radiosityHash, int textureIndex)
{
    GIAtlasContext* context = GetGIAtlasContext();
    if (context == nullptr || textureIndex < 0 || textureIndex >= kAtlasTextureCount)
        return nullptr;
    auto found = context->currentSystems.find(radiosityHash);
    if (found == context->currentSystems.end() || found->second == nullptr)
        return nullptr;
    const AtlasTextureRecord* record = found->second->GetAtlasRecord();
    return record != nullptr ? LiveTexture(record->textureIDs[textureIndex]) : nullptr;
}

// Writes one entry per atlas in the mapping's order, so an entry's position is the atlas index. An
// atlas without textures still gets an entry, otherwise the later ones would move down.
void BuildRealtimeLightmapTable()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<DynamicLightmapTextures> table(kMemGI);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        // One system can stand for the atlas, because systems with the same atlas hash share one
        // record.
        const int first = atlas.firstSystemId;
        Hash128 inputHash, radiosityHash;
        if (first >= 0 && first < mapping.GetSystemCount())
        {
            inputHash = mapping.GetSystems()[std::size_t(first)].inputSystemHash;
            radiosityHash = mapping.GetSystems()[std::size_t(first)].radiositySystemHash;
        }
        Texture2D* textures[kAtlasTextureCount];
        for (int k = 0; k < kAtlasTextureCount; ++k)
            textures[k] = GetAtlasTexture(radiosityHash, k);
        // Just the irradiance texture is reported when missing; the other two exist only once a
        // directional output has been allocated.
        if (textures[kAtlasIrradiance] == nullptr)
            ReportLogMessage(
                ("GI output for inputsystem: " + BytesToHexString(inputHash.bytes, 16) + " (" +
                 BytesToHexString(radiosityHash.bytes, 16) + ") is missing.")
                    .c_str(),
                0, __FILE__, __LINE__, kLogModeWarning, 0);
        DynamicLightmapTextures entry;
        entry.lightmap = GetLightmapTextureID(PPtr<Texture2D>(textures[kAtlasIrradiance]));
        // Field and slot names cross over here: `directionality` takes the directional irradiance
        // texture, and `normal` below takes the directionality texture with the blitted normals.
        entry.directionality =
            GetLightmapTextureID(PPtr<Texture2D>(textures[kAtlasDirectionalIrradiance]));
        entry.normal = GetLightmapTextureID(PPtr<Texture2D>(textures[kAtlasDirectionality]));
        table.push_back(entry);
    }
    settings->SetDynamicLightmapTextureIDs(table.data(), int(table.size()));
}

// Makes an AtlasedSystem where the manager asks for a system, which is what sends the outputs into
// the atlas. A failed allocation returns null before anything is constructed.
Enlighten::CpuSystem*
HLRTManager::CreateSystemObject(const Enlighten::RadiosityCore* core,
                                const Enlighten::InputWorkspace* input,
                                const Enlighten::ClusteredVisibility* visibility)
{
    void* memory = Geo::GetMemoryAllocator()->Allocate(sizeof(AtlasedSystem), 8);
    return memory != nullptr ? new (memory) AtlasedSystem(core, input, visibility) : nullptr;
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    // The object is built in memory from Geo's allocator, so it must be destroyed explicitly and
    // returned there, not passed to delete.
    void* memory = Geo::GetMemoryAllocator()->Allocate(sizeof(HLRTManager), 8);
    return memory != nullptr ? new (memory) HLRTManager(properties, nullptr) : nullptr;
}
