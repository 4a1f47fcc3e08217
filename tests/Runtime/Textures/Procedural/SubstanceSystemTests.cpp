// The procedural material system over the procedural-texture engine of our
// own, with small materials and output textures of the tests' own behind the
// object services: linking and generation on the worker, images delivered on
// the main thread in later frames, folded requests, budgets, waits from
// other threads, image inputs and engine errors.
#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "tests/Runtime/Textures/Procedural/SubstanceTestSupport.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using SubstanceTest::FakeMaterial;
using SubstanceTest::Upload;
using SubstanceTest::World;

struct LoggedMessage
{
    std::string text;
    InstanceID instanceID;
};
// Filled by RecordLog and searched by Logged, both under s_LoggedMutex, because the hook runs on
// whichever thread logs.
std::vector<LoggedMessage> s_Logged;
std::mutex s_LoggedMutex;

void RecordLog(const char* message, std::string&, std::string&, int, std::string&, int&, int, std::int32_t instanceID)
{
    std::lock_guard<std::mutex> lock(s_LoggedMutex);
    s_Logged.push_back({message, instanceID});
}

// Holds everything a test's system works on: the fake world, one package shared by all materials,
// and the materials themselves. The system is not created here; each test does that once the fake
// services are installed, and TearDown destroys it before anything it refers to goes away.
class SubstanceSystemTest : public Texture2DTest
{
protected:
    void SetUp() override
    {
        Texture2DTest::SetUp();
        SubstanceTest::InstallFakeSubstanceServices(m_World);
        s_Logged.clear();
        SetLogMessageHook(&RecordLog);
        // This reference belongs to the fixture and is given back in TearDown, after the materials
        // that use the package are gone.
        m_Package = SubstancePackageData::Create();
        m_Package->assembly = SubstanceTest::PackageBytes();
    }
    void TearDown() override
    {
        // Goes first, while the materials, the package and the fake services that queued work may
        // still reach are in place. The first test has already destroyed its system, so this is
        // also called with none left.
        SubstanceSystem::Destroy();
        m_Materials.clear(); // their linked data goes before the package
        m_Package->Release();
        SetLogMessageHook(nullptr);
        SubstanceTest::UninstallFakeSubstanceServices();
        Texture2DTest::TearDown();
    }

    // A material with the colour output on texture 1001 (and the image
    // output on 1002 reading `imageTexture` when one is given).
    FakeMaterial& AddMaterial(InstanceID id, const char* name, int loadingBehavior, InstanceID imageTexture = 0)
    {
        auto material = std::make_unique<FakeMaterial>();
        material->name = name;
        ProceduralMaterialData& data = material->data;
        data.m_MaterialInstanceID = id;
        data.m_LoadingBehavior = loadingBehavior;
        data.SetPackageData(m_Package);
        // Name aside, this has to agree with PackageBytes: identifier 7 and type 3 are the first
        // two words of the package's colour input. Linking finds the input's index by that
        // identifier.
        SubstanceInput colour;
        colour.name = "colour";
        colour.internalType = 3;
        colour.internalIdentifier = 7;
        data.m_Inputs.push_back(colour);
        SubstanceOutputInfo output;
        // Material 5 gets texture 51 for its colour, and material 6 gets 61, with 62 for its image
        // output. The tests look for these numbers in the uploads.
        output.textureInstanceID = id * 10 + 1;
        // The package's output UID, 20, sits in the upper 32 bits. The lower half stays 0 until
        // linking fills it in.
        output.substanceTextureUID = std::uint64_t(20) << 32;
        data.m_OutputInfos.push_back(output);
        m_World.liveTextures.push_back(output.textureInstanceID);
        if (imageTexture != 0)
        {
            SubstanceInput image;
            image.name = "image";
            image.internalType = kProceduralInputImage;
            image.internalIdentifier = 9;
            data.m_Inputs.push_back(image);
            // Image entries carry no identifier; the computation pairs them with the image inputs
            // by order, so one entry is needed for each such input.
            SubstanceImageInput entry;
            entry.textureInstanceID = imageTexture;
            entry.width = 2;
            entry.height = 2;
            data.m_ImageInputs.push_back(entry);
            // The first output was copied into the list, so the same variable can be changed and
            // added again.
            output.textureInstanceID = id * 10 + 2;
            output.substanceTextureUID = std::uint64_t(22) << 32;
            data.m_OutputInfos.push_back(output);
            m_World.liveTextures.push_back(output.textureInstanceID);
        }
        // The world keeps a bare pointer while m_Materials owns the object. Each material has its
        // own heap allocation, so neither this pointer nor the returned reference breaks when the
        // vector grows.
        m_World.materials[id] = material.get();
        m_Materials.push_back(std::move(material));
        return *m_Materials.back();
    }

    // One frame of the player loop as the system sees it.
    void Frame()
    {
        // Counted before the pump, so an upload made in the first pump carries frame 1, not 0.
        ++m_World.frame;
        CallPlayerLoopHook(GetPlayerLoopHooks().pumpProceduralMaterials);
        // Gives the worker time to get on with its commands between two pumps.
        ThreadSleep(0.001);
    }
    // Frames until the system is idle (at most a few hundred).
    int FramesUntilIdle()
    {
        int frames = 0;
        // The limit of 2000 frames keeps a system that never becomes idle from hanging the test. A
        // caller can tell by the return value: below 2000 the loop ended because the system was
        // idle.
        while (GetSubstanceSystem()->IsBusy() && frames < 2000)
        {
            Frame();
            ++frames;
        }
        return frames;
    }
    // Returns a copy made under the lock, so tests can walk the list without holding the mutex.
    std::vector<Upload> Uploads()
    {
        std::lock_guard<std::mutex> lock(m_World.mutex);
        return m_World.uploads;
    }
    // Text and instance ID must both match exactly, so a right message logged against the wrong
    // object does not count.
    static bool Logged(const std::string& text, InstanceID instanceID)
    {
        std::lock_guard<std::mutex> lock(s_LoggedMutex);
        for (const LoggedMessage& message : s_Logged)
        {
            if (message.text == text && message.instanceID == instanceID)
                return true;
        }
        return false;
    }

    World m_World;
    SubstancePackageData* m_Package = nullptr;
    std::vector<std::unique_ptr<FakeMaterial>> m_Materials;
};

// Complete from its constructor on, so whatever IsDone answers later depends on the procedural
// system being busy and not on work of its own.
class DoneOperation : public PreloadManagerOperation
{
public:
    DoneOperation() { CompleteWithoutPerforming(); }
    void Perform() override {}
};
} // namespace

TEST_F(SubstanceSystemTest, WithoutTheSystemEveryHookIsEmptyAndOperationsFinishAsBefore)
{
    ASSERT_EQ(nullptr, GetSubstanceSystem());
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    EXPECT_EQ(nullptr, GetPreloadManagerHooks().proceduralMaterialsBusy);
    // Made before the system exists and kept throughout, so the same finished operation is seen as
    // done, not done and done again.
    auto* operation = new DoneOperation;
    EXPECT_TRUE(operation->IsDone());

    // While the system has work, a loaded operation is not done yet.
    ASSERT_NE(nullptr, SubstanceSystem::Create(0));
    EXPECT_NE(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    ASSERT_TRUE(GetSubstanceSystem()->IsBusy()) << "the ready command is queued";
    EXPECT_FALSE(operation->IsDone());
    FramesUntilIdle();
    EXPECT_TRUE(GetSubstanceSystem()->IsEngineReady());
    EXPECT_TRUE(operation->IsDone());
    operation->Release();

    SubstanceSystem::Destroy();
    EXPECT_EQ(nullptr, GetSubstanceSystem());
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    EXPECT_EQ(nullptr, GetPreloadManagerHooks().pumpProceduralMaterials);
}

TEST_F(SubstanceSystemTest, AGenerationReachesItsTextureOnTheMainThreadInALaterFrame)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    FakeMaterial& material = AddMaterial(5, "Rock", 1);
    material.RequestRegeneration(system);
    EXPECT_EQ(nullptr, material.data.GetEngineHandle()) << "linked first";
    ASSERT_EQ(2u, system.GetCommandQueue().size()) << "the ready command, then the link";
    EXPECT_EQ(kSubstanceCommandEngineReady, system.GetCommandQueue()[0].type);
    EXPECT_EQ(kSubstanceCommandQueueLink, system.GetCommandQueue()[1].type);

    const int frames = FramesUntilIdle();
    const std::vector<Upload> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(51, uploads[0].texture) << "the colour output's texture";
    EXPECT_EQ(GetCurrentThreadID(), uploads[0].thread) << "never on the worker";
    // Frame 1 is the first pump, so 2 or more means at least one pump went by without an upload.
    EXPECT_GE(uploads[0].frame, 2) << "linking and computing take frames of their own";
    EXPECT_LT(frames, 2000);
    EXPECT_EQ(4, uploads[0].width);
    EXPECT_EQ(4, uploads[0].height);
    // The package's colour default 0.2, 0.4, 0.6, 1 scaled by 255.
    EXPECT_EQ((std::vector<int>{51, 102, 153, 255}),
              (std::vector<int>(uploads[0].firstTexel, uploads[0].firstTexel + 4)));
    // The request raised the count to 1 and the delivery took it back.
    EXPECT_EQ(0, material.pending);
    EXPECT_NE(nullptr, material.data.GetEngineHandle()) << "the linked snapshot came back";
    EXPECT_EQ(0u, material.data.m_Flags & kSubstanceFreshLinkedData) << "cleared by the first upload";
    EXPECT_EQ(0, material.data.GetLinkedData()->firstGenerationCount.load());
    EXPECT_EQ(0, system.GetPendingUploadCount());
}

TEST_F(SubstanceSystemTest, TwoRequestsInOneFrameLeaveOneGenerationAndOnePendingCount)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    FakeMaterial& material = AddMaterial(5, "Rock", 1);
    material.RequestRegeneration(system);
    // A first request on an unlinked material queues a link command. Running it to the end here
    // makes the next requests queue generate commands, which is what the loop below counts.
    FramesUntilIdle();
    ASSERT_NE(nullptr, material.data.GetEngineHandle());
    const std::size_t before = Uploads().size();

    material.RequestRegeneration(system);
    material.RequestRegeneration(system);
    int generations = 0;
    for (const SubstanceCommand& command : system.GetCommandQueue())
        generations += command.type == kSubstanceCommandGenerate ? 1 : 0;
    EXPECT_EQ(1, generations);
    // Each request adds 1 by itself, which would make 2; folding the second into the queued
    // command has to give one back. Otherwise the count would never return to 0 after the single
    // upload.
    EXPECT_EQ(1, material.pending);
    FramesUntilIdle();
    EXPECT_EQ(before + 1, Uploads().size());
    EXPECT_EQ(0, material.pending);
}

TEST_F(SubstanceSystemTest, ProcessorSwitchesAndBudgetsFollowTheUsageModeAndIndices)
{
    struct Case
    {
        int usage, processors;
        std::vector<int> onSwitches; // the switches at 9
    };
    // With usage 2 a single processor leaves just switch 0 on, and eight processors turn on 0 to
    // 3. Usage 1 stays at switch 0 even with eight processors.
    const Case cases[] = {
        {2, 1, {0}},
        {2, 8, {0, 1, 2, 3}},
        {1, 8, {0}},
    };
    // The parts checked here are 32 one-byte switches at offsets 4 to 35 and an 8-byte memory
    // budget at offset 72.
    std::uint8_t record[SubstanceSystem::kResourcesSize];
    for (const Case& c : cases)
    {
        SubstanceSystem::BuildResourcesRecord(c.usage, c.processors, 7, record);
        for (int i = 0; i < 32; ++i)
        {
            const bool on = std::find(c.onSwitches.begin(), c.onSwitches.end(), i) != c.onSwitches.end();
            EXPECT_EQ(on ? 9 : 1, record[4 + i]) << "mode " << c.usage << ", " << c.processors << " processors, " << i;
        }
    }
    // These two modes turn on all 32 switches, whatever the number of processors would allow in
    // the other modes.
    for (int usage : {0, 3})
    {
        SubstanceSystem::BuildResourcesRecord(usage, 8, 7, record);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(9, record[4 + i]) << "mode " << usage;
        std::uint64_t budget = 0;
        std::memcpy(&budget, record + 72, 8);
        EXPECT_EQ(7u, budget);
        // Bytes 0 and 36 lie outside the switches and must not be filled with them.
        EXPECT_EQ(0, record[0]);
        EXPECT_EQ(0, record[36]);
    }

    // On a real handle: active index 5 is outside the table (64 MiB); the
    // idle index 4 gives 1.
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    FakeMaterial& material = AddMaterial(5, "Rock", 1);
    material.RequestRegeneration(system);
    FramesUntilIdle();
    SubstanceLinkedData& linked = *material.data.GetLinkedData();
    // Asks the engine for the record it holds, so the checks cover what really reached the handle
    // and not just what the system meant to send.
    auto budgetOf = [&] {
        std::uint8_t kept[112];
        ProceduralEngineGetHardResources(linked.engineHandle, kept);
        std::uint64_t budget = 0;
        std::memcpy(&budget, kept + 72, 8);
        return budget;
    };
    // The call moves the index on from 4 to 5, past the end of the table, and the budget becomes
    // 0x4000000 bytes, which is 64 MiB.
    linked.activeBudgetIndex = 4;
    system.ApplyMemoryBudget(linked, true, true);
    EXPECT_EQ(5, linked.activeBudgetIndex);
    EXPECT_EQ(0x4000000u, budgetOf());
    system.ApplyMemoryBudget(linked, false, false);
    EXPECT_EQ(1u, budgetOf());
    // Starting from index 2, inside the table, the result is 0x10000000 bytes, or 256 MiB.
    linked.activeBudgetIndex = 2;
    system.ApplyMemoryBudget(linked, true, false);
    EXPECT_EQ(0x10000000u, budgetOf());
}

TEST_F(SubstanceSystemTest, AWaitOnAnotherThreadReturnsOnlyAfterTheMainThreadDrained)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    FakeMaterial& material = AddMaterial(5, "Rock", 1);
    material.RequestRegeneration(system);

    // Both are written by the waiting thread and read by this one. The count starts at -1 so that
    // a wait that never returned cannot pass for one that saw no uploads.
    std::atomic<bool> returned{false};
    std::atomic<int> uploadsAtReturn{-1};
    std::thread waiter([&] {
        system.WaitUntilIdle(nullptr);
        // The count is stored before the flag, so once the loop below sees the flag the count is
        // final.
        std::lock_guard<std::mutex> lock(m_World.mutex);
        uploadsAtReturn.store(static_cast<int>(m_World.uploads.size()));
        returned.store(true);
    });
    // Without a pump no image can be delivered, so 20 ms is time in which a wait that returns too
    // early would show itself.
    ThreadSleep(0.02);
    EXPECT_FALSE(returned.load()) << "nothing is pumped yet";
    // This thread has to keep pumping while the other waits, since the wait ends only once the
    // main thread has delivered the images.
    for (int frame = 0; frame < 4000 && !returned.load(); ++frame)
        Frame();
    waiter.join();
    EXPECT_EQ(1, uploadsAtReturn.load());
    EXPECT_FALSE(system.IsBusy());
}

TEST_F(SubstanceSystemTest, ATextureInputWithoutCPUDataIsReportedAndGenerationGoesOnWithRed)
{
    Texture2D* input = MakeTexture(); // never given pixels
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    // Being material 6, it has its colour on texture 61 and the image output on 62.
    FakeMaterial& material = AddMaterial(6, "Moss", 1, input->GetInstanceID());
    material.RequestRegeneration(system);
    FramesUntilIdle();

    EXPECT_TRUE(Logged("ProceduralMaterial(Moss): Unexpected error (Texture input is not in RAM), try a reimport",
                       input->GetInstanceID()));
    const std::vector<Upload> uploads = Uploads();
    ASSERT_EQ(2u, uploads.size());
    // The order of the two uploads is not part of the test, so the image output is picked out by
    // its texture.
    const Upload& image = uploads[0].texture == 62 ? uploads[0] : uploads[1];
    EXPECT_EQ(62, image.texture);
    // Opaque red takes the place of the missing pixels, and the pending count still returns to 0
    // because the generation is completed.
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>(image.firstTexel, image.firstTexel + 4)));
    EXPECT_EQ(0, material.pending);
}

TEST_F(SubstanceSystemTest, EngineErrorsAreReportedOnTheMainThreadNamingAGoneMaterialInvalid)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    AddMaterial(5, "Rock", 1);
    system.PostEngineError("Failed to apply substance input", 5, 3);
    // No material 77 was added, so the lookup at reporting time finds nothing: the name becomes
    // INVALID and the message is logged against instance 0 and not 77.
    system.PostEngineError("Failed to apply substance input", 77, 4);
    EXPECT_FALSE(Logged("Failed to apply substance input Material(Rock) Error Code (3)", 5)) << "not before the pump";
    Frame();
    EXPECT_TRUE(Logged("Failed to apply substance input Material(Rock) Error Code (3)", 5));
    EXPECT_TRUE(Logged("Failed to apply substance input Material(INVALID) Error Code (4)", 0));
}
