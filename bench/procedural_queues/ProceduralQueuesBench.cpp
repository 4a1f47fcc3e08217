// Generation requests for 32 linked procedural materials through the system's
// command queue, its worker and the procedural-texture engine, back through
// the result queue to the main thread's uploads (pumped as fast as frames
// allow), beside a plain mutex-locked queue that hands the same snapshots to a
// thread running the same engine computation and hands the images back.
//
// Counters: materials (requests per iteration).
#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kMaterials = 32;

std::uint32_t FloatBits(float value)
{
    // Copying the bytes keeps the exact bit pattern, where a cast would convert the value: 1.0f
    // gives 0x3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Colour input 7 (0.2, 0.4, 0.6, 1), size input 8 (4 x 4); output 20 the colour.
SubstanceVector<std::uint8_t> PackageBytes()
{
    SubstanceVector<std::uint8_t> bytes;
    for (std::uint32_t word : {0x474B504Fu, 1u, 2u,                                                         //
                               7u, 3u, 0u, FloatBits(0.2f), FloatBits(0.4f), FloatBits(0.6f), FloatBits(1.0f), //
                               8u, 8u, 1u, 2u, 2u, 0u, 0u,                                                 //
                               1u, 20u, 0u, 7u})
    {
        // Each word is written lowest byte first whatever the host's byte order, so 20 becomes 14
        // 00 00 00 in hex. The 21 words make 84 bytes.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return bytes;
}

// Installed as the log hook while a Bench lives, so that messages are dropped instead of adding
// output to the timed work.
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t) {}

// Procedural materials with one output each, linked and generated once.
struct Bench
{
    RecordingGfxDevice device;
    SubstanceArchive* package = nullptr;
    std::vector<ProceduralMaterial*> materials;

    Bench()
    {
        RunStartupCallbacks();
        CreateObjectRegistry();
        SetLogMessageHook(&IgnoreLog);
        device.recordUploadPixels = false;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        SubstanceSystem::Create(0);
        package = SubstanceArchive::Create(kMemBaseObject);
        const SubstanceVector<std::uint8_t> assembly = PackageBytes();
        package->SetAssembly(assembly.data(), assembly.size());
        for (int i = 0; i < kMaterials; ++i)
        {
            ProceduralMaterial* material = ProceduralMaterial::Create(kAfterLoadCreatedAtRuntime, kMemBaseObject);
            material->m_SubstancePackage = PPtr<SubstanceArchive>(package);
            ProceduralMaterialData& data = material->GetSubstanceData();
            data.m_LoadingBehavior = 1;
            SubstanceInput colour;
            colour.name = "colour";
            colour.internalType = 3;
            // Input 7 and output 20 have to match the identifiers in PackageBytes.
            colour.internalIdentifier = 7;
            colour.alteredTexturesUID.insert(20);
            data.m_Inputs.push_back(colour);
            ProceduralTexture* output = ProceduralTexture::Create(kAfterLoadCreatedAtRuntime, kMemTexture);
            output->GetOutputDescription().format = 1;
            // The output's identifier sits in the upper 32 bits, and the lower half starts at
            // zero.
            output->GetOutputDescription().substanceTextureUID = std::uint64_t(20) << 32;
            output->OnAfterLoad(kAfterLoadDefault);
            material->m_Textures.push_back(PPtr<ProceduralTexture>(output));
            // Comes after the inputs and the texture list are filled and the texture has had its
            // own OnAfterLoad, so the material finds complete data.
            material->OnAfterLoad(kAfterLoadDefault);
            materials.push_back(material);
        }
        // Waits for the work started by loading, so the first timed iteration doesn't pay for it.
        Drain();
    }
    ~Bench()
    {
        // The system goes first, while the materials, textures and package it works on still
        // exist. Each texture is then reached through its material, so it is destroyed before it,
        // and the device pointers are cleared before the device member itself ends.
        SubstanceSystem::Destroy();
        for (ProceduralMaterial* material : materials)
        {
            DestroyObjectNow(material->m_Textures[0].Get());
            DestroyObjectNow(material);
        }
        DestroyObjectNow(package);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        SetLogMessageHook(nullptr);
    }
    void Request()
    {
        for (ProceduralMaterial* material : materials)
        {
            // The colour keeps its value. Setting the flag marks it as changed, so that each
            // iteration asks for the output again.
            material->GetSubstanceData().m_Inputs[0].flags |= kSubstanceInputChangedValue;
            material->RequestRegeneration();
        }
    }
    // Frames back to back until the system is idle.
    void Drain()
    {
        SubstanceSystem& system = *GetSubstanceSystem();
        // Results reach the main thread through the pump, so waiting without it would not finish
        // the work. The yield gives the worker a chance to run between pumps.
        while (system.IsBusy())
        {
            system.PumpMainThread(0);
            std::this_thread::yield();
        }
        // The device's upload list would otherwise grow with every iteration.
        device.textureUploads.clear();
    }
};

void BM_SubstanceSystemQueues(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count, so
    // setup and teardown must work repeatedly in one process. Both stay outside the timed loop.
    Bench bench;
    for (auto _ : state)
    {
        bench.Request();
        bench.Drain();
    }
    state.counters["materials"] = kMaterials;
}
// Real time is used because the generation runs on another thread, which the main thread's CPU
// time would not show.
BENCHMARK(BM_SubstanceSystemQueues)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline's engine: its own context and one handle per material over
// the same package, whose output callback collects on the computing thread.
thread_local std::vector<GeneratedTextureData>* t_PlainImages = nullptr;

// Stores the buffer pointer and the image's description without copying pixels. It writes through
// the thread-local pointer, so the thread that runs the engine must set that first.
void CollectPlainImage(SubstanceHandle*, std::uint32_t, std::size_t, const SubstanceTexture& texture)
{
    t_PlainImages->push_back({texture.buffer, texture.width, texture.height, texture.pixelFormat,
                              texture.channelsOrder, texture.mipmapCount});
}

// The same snapshots and engine work through two locked queues and a thread.
void BM_PlainLockedQueue(benchmark::State& state)
{
    SubstanceContextCallbacks callbacks;
    // The main loop gives image buffers back with MemoryFree under kMemSubstance, so this
    // allocator and that call have to agree.
    callbacks.allocate = &SubstanceSystem::OnMalloc;
    callbacks.outputCompleted = &CollectPlainImage;
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, callbacks);
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, kProceduralLinkerVersion, 27);
    substanceLinkerHandleInit(&linker, linkerContext);
    const SubstanceVector<std::uint8_t> package = PackageBytes();
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    substanceLinkerHandleSelectOutputs(linker, kProceduralLinkerSelectSelect, 20);
    const void* linked = nullptr;
    std::size_t size = 0;
    // Linking happens once, before the timing. The handles are made from the linked data, so the
    // linker is kept until they have been released.
    substanceLinkerHandleLink(linker, &linked, &size);
    std::vector<SubstanceHandle*> handles(kMaterials, nullptr);
    for (SubstanceHandle*& handle : handles)
        substanceHandleInit(&handle, context, linked, size, nullptr);

    ProceduralMaterialData source;
    SubstanceOutputInfo output;
    // No system links this output, so both halves are filled here with 20, the output selected in
    // the linker.
    output.substanceTextureUID = (std::uint64_t(20) << 32) | 20u;
    source.m_OutputInfos.push_back(output);

    std::mutex mutex;
    // One condition variable serves both directions. Its signals therefore use notify_all, and
    // each waiter's predicate tells whether the wake-up was meant for it.
    std::condition_variable wake;
    std::deque<ProceduralMaterialData*> requests;
    std::deque<GeneratedTextureData> results;
    bool stop = false;
    // The thread captures these locals by reference, so it must be joined before any of them is
    // released.
    std::thread worker([&] {
        std::vector<GeneratedTextureData> images;
        t_PlainImages = &images;
        for (;;)
        {
            ProceduralMaterialData* snapshot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stop || !requests.empty(); });
                // Stop wins over queued requests. Nothing is lost, because the main thread sets it
                // only after all results of the last batch have arrived.
                if (stop)
                    return;
                snapshot = requests.front();
                requests.pop_front();
            }
            // The instance ID serves as the index into handles, so it must stay within 0 to 31.
            SubstanceHandle* handle = handles[std::size_t(snapshot->m_MaterialInstanceID)];
            const std::uint32_t uid = snapshot->m_OutputInfos[0].GetCurrentUID();
            // The engine work runs without the lock, so the main thread can collect earlier images
            // meanwhile. The callback fills images on this thread, and they are read right after
            // the flush.
            substanceHandlePushOutputs(handle, kProceduralPushOutputs, &uid, 1, 0);
            substanceHandleStart(handle, 0);
            substanceHandleFlush(handle);
            ProceduralMaterialData::DestroySnapshot(snapshot);
            std::lock_guard<std::mutex> lock(mutex);
            // Only the descriptions are copied. The pixel buffers pass to the main thread, which
            // frees them, and clearing images keeps them from being handed over twice.
            results.insert(results.end(), images.begin(), images.end());
            images.clear();
            wake.notify_all();
        }
    });
    for (auto _ : state)
    {
        {
            // The whole batch goes in under one lock, so the worker sees either none or all 32 of
            // its requests.
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i < kMaterials; ++i)
            {
                source.m_MaterialInstanceID = i;
                // Each snapshot takes the ID set just before, so one source serves all handles.
                // The worker destroys the snapshot after use.
                requests.push_back(ProceduralMaterialData::CreateSnapshot(source));
            }
        }
        wake.notify_all();
        int received = 0;
        // Counts images, not requests. With one output per request the two match at 32, but a
        // request that gave no image would leave this loop waiting.
        while (received < kMaterials)
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return !results.empty(); });
            while (!results.empty())
            {
                MemoryFree(results.front().buffer, kMemSubstance);
                results.pop_front();
                ++received;
            }
        }
    }
    {
        // Setting stop under the mutex keeps the worker from missing it between testing its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    worker.join();
    // Handles go before the linker that holds their linked data and before the context they were
    // created in.
    for (SubstanceHandle* handle : handles)
        substanceHandleRelease(handle);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
    substanceContextRelease(context);
    state.counters["materials"] = kMaterials;
}
BENCHMARK(BM_PlainLockedQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
