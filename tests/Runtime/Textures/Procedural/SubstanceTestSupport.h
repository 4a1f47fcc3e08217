// Procedural materials and output textures of the tests' own behind the
// procedural material system's object services, and the least linking and
// computation over the procedural-texture engine: each package linked alone
// with its outputs as they are, every output pushed. Shared by the system's
// tests and its benchmark.
#pragma once

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace SubstanceTest
{
// Copies the bit pattern, since a cast to an integer would convert the value: 0.2 would become 0.
inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Colour input 7 (0.2, 0.4, 0.6, 1), size input 8 (4 x 4), image input 9;
// output 20 the colour, output 22 the image.
inline SubstanceVector<std::uint8_t> PackageBytes()
{
    // After three leading words come three inputs of seven words each, starting with UID and type,
    // then the output count 2 and two outputs of three words. An output's last word is the input
    // it shows: 20 reads input 7 and 22 reads input 9. The size is given as powers of two, so 2, 2
    // means 4 x 4 pixels.
    SubstanceVector<std::uint8_t> bytes;
    for (std::uint32_t word : {0x474B504Fu, 1u, 3u,                                           //
                               7u, 3u, 0u, Bits(0.2f), Bits(0.4f), Bits(0.6f), Bits(1.0f), //
                               8u, 8u, 1u, 2u, 2u, 0u, 0u,                                 //
                               9u, 5u, 0u, 0u, 0u, 0u, 0u,                                 //
                               2u, 20u, 0u, 7u, 22u, 2u, 9u})
    {
        // Lowest byte first, so the word 7 becomes 07 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return bytes;
}

// Keeps its state in public members, so a test can prepare the data beforehand and read the
// counters afterwards.
class FakeMaterial : public SubstanceMaterial
{
public:
    ProceduralMaterialData& GetSubstanceData() override { return data; }
    const char* GetSubstanceName() const override { return name.c_str(); }
    void AddPendingGenerations(int delta) override { pending += delta; }
    // Overwrites the whole data with the snapshot's. This is how a material that was queued
    // unlinked comes to have an engine handle.
    void AdoptRequestState(ProceduralMaterialData& snapshot) override
    {
        ++adopted;
        data = snapshot;
    }
    void UpdateAnimation(float time) override { animationTimes.push_back(time); }

    // Asked for by a script: one more outstanding generation.
    void RequestRegeneration(SubstanceSystem& system)
    {
        // Counted before queueing, so that the system can already take the request back if it
        // folds it into an earlier one.
        ++pending;
        system.QueueGeneration(*this, false);
    }

    ProceduralMaterialData data;
    std::string name;
    // Goes up with each request and is adjusted by the system through AddPendingGenerations; 0
    // means nothing is outstanding.
    int pending = 0;
    int adopted = 0;
    std::vector<float> animationTimes;
};

struct Upload
{
    InstanceID texture;
    ThreadId thread;
    int frame;
    int width, height;
    std::uint8_t firstTexel[4];
};

// The mutex guards the uploads and the frame is atomic. Materials and live textures are read
// without a lock, so they must be filled in before the system works on them.
struct World
{
    std::map<InstanceID, FakeMaterial*> materials;
    std::vector<InstanceID> liveTextures;
    std::mutex mutex;
    std::vector<Upload> uploads;
    std::atomic<int> frame{0};
};
// The services are plain functions with no argument for their owner, so they find the world here.
// Only one can be installed at a time.
inline World* s_World = nullptr;

inline SubstanceMaterial* FindFake(InstanceID id, bool)
{
    auto found = s_World->materials.find(id);
    // An unknown ID gives null, which is how a test stands for a material that is gone.
    return found != s_World->materials.end() ? found->second : nullptr;
}

inline bool UploadToFake(InstanceID texture, const GeneratedTextureData& data)
{
    // A texture that is not listed counts as destroyed: the upload is refused and leaves no
    // record.
    if (std::find(s_World->liveTextures.begin(), s_World->liveTextures.end(), texture) == s_World->liveTextures.end())
        return false;
    // The thread ID is taken in the calling thread, which lets a test prove where the delivery
    // ran.
    Upload upload{texture, GetCurrentThreadID(), s_World->frame.load(), data.width, data.height, {}};
    std::memcpy(upload.firstTexel, data.buffer, 4);
    std::lock_guard<std::mutex> lock(s_World->mutex);
    s_World->uploads.push_back(upload);
    return true;
}

// The least linking: each snapshot's package linked alone with its outputs
// selected as they are, the inputs found by UID.
inline void PackEachAlone(SubstanceVector<ProceduralMaterialData*>& queue)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    for (ProceduralMaterialData* snapshot : queue)
    {
        SubstanceLinkerContext* context = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        substanceLinkerContextInit(&context, kProceduralLinkerVersion, 27);
        substanceLinkerHandleInit(&linker, context);
        const auto& assembly = snapshot->GetPackageData()->assembly;
        substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size());
        for (SubstanceOutputInfo& info : snapshot->m_OutputInfos)
        {
            // The upper half keeps the package's UID and the lower half becomes the current one.
            // For output 20 both halves are 20, since nothing is renumbered when a package is
            // linked alone.
            info.substanceTextureUID = (std::uint64_t(info.GetPackageUID()) << 32) | info.GetPackageUID();
            substanceLinkerHandleSelectOutputs(linker, kProceduralLinkerSelectSelect, info.GetPackageUID());
        }
        const void* data = nullptr;
        std::size_t size = 0;
        SubstanceLinkedData* linked = SubstanceLinkedData::Create();
        if (substanceLinkerHandleLink(linker, &data, &size) == 0)
        {
            // The linked bytes are copied into memory of the linked data's own, because the linker
            // that produced them is released below while the engine handle goes on using them.
            linked->data = SubstanceSystem::OnMalloc(size, 32);
            std::memcpy(linked->data, data, size);
            substanceHandleInit(&linked->engineHandle, system.GetEngineContext(), linked->data, size, nullptr);
        }
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
        for (SubstanceInput& input : snapshot->m_Inputs)
        {
            SubstanceInputDesc desc{};
            // The engine addresses inputs by index but the material knows them by UID, so the
            // descriptions are walked until the engine reports no further index.
            for (std::uint32_t index = 0; substanceHandleGetInputDesc(linked->engineHandle, index, &desc) == 0; ++index)
            {
                if (desc.uid == input.internalIdentifier)
                    input.internalIndex = index;
            }
        }
        // The reference from Create is given back at the end of the loop, after the snapshot has
        // been handed the data. The one taken here is not given back in this function; it goes
        // with the first generation counted on the next line.
        linked->Retain();
        linked->firstGenerationCount.fetch_add(1);
        snapshot->m_Flags |= kSubstanceFreshLinkedData;
        snapshot->SetLinkedData(linked);
        linked->Release();
    }
}

// The least computation: the image inputs handed over, every output pushed.
inline bool ComputeEveryOutput(ProceduralMaterialData& snapshot, GeneratedTextureMap&)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceHandle* handle = snapshot.GetEngineHandle();
    // No handle means the snapshot was never linked, so nothing is started.
    if (handle == nullptr)
        return false;
    system.ActivateLinkedData(snapshot.GetLinkedData());
    std::size_t image = 0;
    for (const SubstanceInput& input : snapshot.m_Inputs)
    {
        if (input.internalType == kProceduralInputImage && image < snapshot.m_ImageInputs.size())
        {
            // The entry's address is passed to the engine as the image's source, so the snapshot
            // must stay alive and unmoved until the flush below is over.
            SubstanceImageInput& entry = snapshot.m_ImageInputs[image++];
            const SubstanceTextureInputDesc desc{entry.width, entry.height, &entry};
            substanceHandleSetInput(handle, 0, input.internalIndex, kProceduralInputImage, &desc, nullptr);
        }
    }
    // Rebuilt for each computation before the engine starts, so finished outputs are looked up by
    // current UID among this snapshot's outputs and not those of an earlier one.
    system.GetOutputTable().clear();
    std::vector<std::uint32_t> uids;
    for (const SubstanceOutputInfo& info : snapshot.m_OutputInfos)
    {
        system.GetOutputTable()[info.GetCurrentUID()] = info;
        uids.push_back(info.GetCurrentUID());
    }
    substanceHandlePushOutputs(handle, kProceduralPushOutputs, uids.data(), std::uint32_t(uids.size()), 0);
    const std::uint32_t code = substanceHandleStart(handle, 0);
    substanceHandleFlush(handle);
    // Posted and not logged here, because errors are reported from the main thread's pump. The
    // flush has already run by then, whether or not the start succeeded.
    if (code != 0)
        system.PostEngineError("Failed to start substance computation", snapshot.m_MaterialInstanceID, code);
    return code == 0;
}

// The world is kept by address and must outlive the installation.
inline void InstallFakeSubstanceServices(World& world)
{
    s_World = &world;
    SubstanceObjectServices services;
    services.findMaterial = &FindFake;
    services.uploadGeneratedData = &UploadToFake;
    services.runEngineComputation = &ComputeEveryOutput;
    services.packSubstances = &PackEachAlone;
    SetSubstanceObjectServices(services);
}

inline void UninstallFakeSubstanceServices()
{
    // The services are replaced before the world pointer is cleared, so no installed function can
    // meet a null world.
    SetSubstanceObjectServices(SubstanceObjectServices());
    s_World = nullptr;
}
} // namespace SubstanceTest
