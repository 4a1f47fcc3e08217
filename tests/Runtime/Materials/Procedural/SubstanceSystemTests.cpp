// The procedural material system with real procedural materials and output
// textures: linking and generation on the worker, images delivered on the
// main thread in later frames, folded requests, budgets, waits from other
// threads, image inputs and engine errors.
#include "ProceduralTestSupport.h"

#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <atomic>
#include <thread>

namespace
{
// Tests drive the system by hand: nothing is delivered until a test calls Frame or
// FramesUntilIdle, so they can inspect the command queue and counters between steps.
class SubstanceSystemTest : public ProceduralWorld
{
protected:
    ProceduralMaterial* LoadedMaterial(SubstanceArchive* package, int behavior)
    {
        ProceduralMaterial* material = MakeMaterial(package, behavior);
        Load(*material->m_Textures[0]);
        Load(*material);
        return material;
    }
    // Uploads one texel wide are left out, so the count covers only full images sent for this
    // texture.
    std::size_t UploadsOf(const Texture& texture) const
    {
        std::size_t count = 0;
        for (const RecordedTextureUpload& upload : m_Device.textureUploads)
            count += upload.texture == texture.GetTextureID() && upload.width > 1 ? 1 : 0;
        return count;
    }
};

// The operation is complete from construction, so whatever IsDone answers afterwards depends only
// on whether the material system reports work.
class DoneOperation : public PreloadManagerOperation
{
public:
    DoneOperation() { CompleteWithoutPerforming(); }
    void Perform() override {}
};

// Colour input 7, size input 8, image input 9; output 20 the colour, output
// 22 a copy of the image.
std::vector<std::uint8_t> ImagePackage()
{
    using ProceduralTest::Bits;
    // After the three header words come three inputs of seven words each, starting with their uid.
    // Then follows the output count and three words per output, the last naming the input it
    // shows: 20 reads input 7 and 22 reads input 9.
    return ProceduralTest::Words({0x474B504Fu, 1u, 3u,                                           //
                                  7u, 3u, 0u, Bits(0.2f), Bits(0.4f), Bits(0.6f), Bits(1.0f), //
                                  8u, 8u, 1u, 1u, 1u, 0u, 0u,                                 //
                                  9u, 5u, 0u, 0u, 0u, 0u, 0u,                                 //
                                  2u, 20u, 0u, 7u, 22u, 2u, 9u});
}
} // namespace

TEST_F(SubstanceSystemTest, WithoutTheSystemEveryHookIsEmptyAndOperationsFinishAsBefore)
{
    ASSERT_EQ(nullptr, GetSubstanceSystem());
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    EXPECT_EQ(nullptr, GetPreloadManagerHooks().proceduralMaterialsBusy);
    auto* operation = new DoneOperation;
    EXPECT_TRUE(operation->IsDone());
    // A material loads and requests without the system: nothing happens.
    ProceduralMaterial* material = LoadedMaterial(MakePackage(), 1);
    material->RequestRegeneration();
    // With no system there is nobody to link the package, so the engine handle stays null. Both
    // the load and the explicit request must tolerate this.
    EXPECT_EQ(nullptr, material->GetSubstanceData().GetEngineHandle());

    // While the system has work, a loaded operation is not done yet.
    ASSERT_NE(nullptr, SubstanceSystem::Create(0));
    EXPECT_NE(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    ASSERT_TRUE(GetSubstanceSystem()->IsBusy()) << "the ready command is queued";
    // The same operation that was done above is now not done, so IsDone asks the system on each
    // call instead of remembering its first answer. It turns true again once the queue is drained.
    EXPECT_FALSE(operation->IsDone());
    FramesUntilIdle();
    EXPECT_TRUE(GetSubstanceSystem()->IsEngineReady());
    EXPECT_TRUE(operation->IsDone());
    operation->Release();

    SubstanceSystem::Destroy();
    EXPECT_EQ(nullptr, GetSubstanceSystem());
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().pumpProceduralMaterials);
    // Destroying the system must also clear the hooks, or the player loop and the preload manager
    // would keep calling into an object that is gone.
    EXPECT_EQ(nullptr, GetPreloadManagerHooks().pumpProceduralMaterials);
}

TEST_F(SubstanceSystemTest, AGenerationReachesItsTextureOnTheMainThreadInALaterFrame)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    ProceduralMaterial* material = LoadedMaterial(MakePackage(), 1);
    ProceduralTexture* output = material->m_Textures[0];
    EXPECT_EQ(nullptr, material->GetSubstanceData().GetEngineHandle()) << "linked first";
    // The queue can be examined here because no frame has run yet. The link stands behind the
    // ready command, and no generation is queued, since it needs the handle that linking produces.
    ASSERT_EQ(2u, system.GetCommandQueue().size()) << "the ready command, then the link";
    EXPECT_EQ(kSubstanceCommandEngineReady, system.GetCommandQueue()[0].type);
    EXPECT_EQ(kSubstanceCommandQueueLink, system.GetCommandQueue()[1].type);

    Frame();
    EXPECT_EQ(0u, UploadsOf(*output)) << "linking and computing take frames of their own";
    FramesUntilIdle();
    EXPECT_EQ(1u, UploadsOf(*output)) << "uploads happen only in the pump, on this thread";
    EXPECT_EQ(0, material->GetPendingGenerations());
    EXPECT_NE(nullptr, material->GetSubstanceData().GetEngineHandle()) << "the linked snapshot came back";
    EXPECT_EQ(0u, material->GetSubstanceData().m_Flags & kSubstanceFreshLinkedData) << "cleared by the first upload";
    // The count of first generations still outstanding on the shared linked data must return to
    // zero along with the material's own pending count.
    EXPECT_EQ(0, material->GetSubstanceData().GetLinkedData()->firstGenerationCount.load());
    EXPECT_EQ(0, system.GetPendingUploadCount());
}

TEST_F(SubstanceSystemTest, TwoRequestsInOneFrameLeaveOneGenerationAndOnePendingCount)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    ProceduralMaterial* material = LoadedMaterial(MakePackage(), 1);
    FramesUntilIdle();
    ASSERT_NE(nullptr, material->GetSubstanceData().GetEngineHandle());
    // The first generation has already uploaded once, so the test compares against this number
    // rather than expecting an absolute count.
    const std::size_t before = UploadsOf(*material->m_Textures[0]);

    // The input is marked as changed by hand, because the test writes no new value that would mark
    // it.
    material->GetSubstanceData().m_Inputs[0].flags |= kSubstanceInputChangedValue;
    material->RequestRegeneration();
    material->RequestRegeneration();
    int generations = 0;
    for (const SubstanceCommand& command : system.GetCommandQueue())
        generations += command.type == kSubstanceCommandGenerate ? 1 : 0;
    EXPECT_EQ(1, generations);
    // The second request folds into the queued command and must not raise the count again. With a
    // count of 2 and one delivery, the material would stay at 1 and never look finished.
    EXPECT_EQ(1, material->GetPendingGenerations());
    FramesUntilIdle();
    EXPECT_EQ(before + 1, UploadsOf(*material->m_Textures[0]));
    EXPECT_EQ(0, material->GetPendingGenerations());
}

// In the resources record, bytes 4 to 35 are the 32 processor switches, with 9 for on and 1 for
// off, and the memory budget is a 64-bit value at offset 72.
TEST_F(SubstanceSystemTest, ProcessorSwitchesAndBudgetsFollowTheUsageModeAndIndices)
{
    struct Case
    {
        int usage, processors;
        std::vector<int> onSwitches; // the switches at 9
    };
    // Mode 2 scales with the machine: one processor turns on switch 0 only, eight turn on switches
    // 0 to 3. Mode 1 keeps to switch 0 even with eight processors. Modes 0 and 3, checked further
    // down, turn on all 32.
    const Case cases[] = {
        {2, 1, {0}},
        {2, 8, {0, 1, 2, 3}},
        {1, 8, {0}},
    };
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
    for (int usage : {0, 3})
    {
        SubstanceSystem::BuildResourcesRecord(usage, 8, 7, record);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(9, record[4 + i]) << "mode " << usage;
        std::uint64_t budget = 0;
        std::memcpy(&budget, record + 72, 8);
        EXPECT_EQ(7u, budget);
        EXPECT_EQ(0, record[0]);
        // Byte 36 directly follows the last switch (4 + 32), so this catches a loop that writes
        // one switch too many.
        EXPECT_EQ(0, record[36]);
    }

    // On a real handle: active index 5 is outside the table (64 MiB); the
    // idle index 4 gives 1.
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    ProceduralMaterial* material = LoadedMaterial(MakePackage(), 1);
    FramesUntilIdle();
    SubstanceLinkedData& linked = *material->GetSubstanceData().GetLinkedData();
    // Reading the budget back from the engine handle shows that ApplyMemoryBudget really passed it
    // on, not just that it computed a value.
    auto budgetOf = [&] {
        std::uint8_t kept[112];
        ProceduralEngineGetHardResources(linked.engineHandle, kept);
        std::uint64_t budget = 0;
        std::memcpy(&budget, kept + 72, 8);
        return budget;
    };
    linked.activeBudgetIndex = 4;
    // The first flag selects the active budget over the idle one, and the second moves the active
    // index up by one. From 4 the index becomes 5, past the table, which gives 0x4000000 bytes.
    // Index 2 without the step gives 0x10000000, or 256 MiB.
    system.ApplyMemoryBudget(linked, true, true);
    EXPECT_EQ(5, linked.activeBudgetIndex);
    EXPECT_EQ(0x4000000u, budgetOf());
    system.ApplyMemoryBudget(linked, false, false);
    EXPECT_EQ(1u, budgetOf());
    linked.activeBudgetIndex = 2;
    system.ApplyMemoryBudget(linked, true, false);
    EXPECT_EQ(0x10000000u, budgetOf());
}

TEST_F(SubstanceSystemTest, AWaitOnAnotherThreadReturnsOnlyAfterTheMainThreadDrained)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    ProceduralMaterial* material = LoadedMaterial(MakePackage(), 1);
    ProceduralTexture* output = material->m_Textures[0];

    std::atomic<bool> returned{false};
    // The waiting thread cannot make progress by itself: results are delivered only by the main
    // thread's frames, so the main thread must keep pumping while the other one waits.
    std::thread waiter([&] {
        system.WaitUntilIdle(nullptr);
        returned.store(true);
    });
    ThreadSleep(0.02);
    EXPECT_FALSE(returned.load()) << "nothing is pumped yet";
    for (int frame = 0; frame < 4000 && !returned.load(); ++frame)
        Frame();
    // Joining first guarantees that the waiter has left the system before its state is read here.
    waiter.join();
    EXPECT_EQ(kProceduralUploadGenerated, output->GetUploadState());
    EXPECT_FALSE(system.IsBusy());
}

TEST_F(SubstanceSystemTest, ATextureInputWithoutCPUDataIsReportedAndGenerationGoesOnWithRed)
{
    // A 2 x 2 texture whose pixels went to the device only.
    Texture2D* input = Track(NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture));
    ASSERT_TRUE(input->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    input->UpdateImageData(false, true);
    // This confirms the setup: the second argument above dropped the CPU copy, so the generator
    // has no pixels to read from this texture.
    ASSERT_EQ(nullptr, input->GetSharedData());
    SubstanceSystem::Create(0);
    ProceduralMaterial* material = MakeMaterial(MakePackage(ImagePackage()), 1, "Moss");
    SubstanceInput image;
    image.name = "image";
    image.internalType = kProceduralInputImage;
    image.internalIdentifier = 9;
    image.value.texture = input->GetInstanceID();
    // Output 22 is listed as depending on the image, so a change of this input regenerates the
    // copy.
    image.alteredTexturesUID.insert(22);
    material->GetSubstanceData().m_Inputs.push_back(image);
    ProceduralTexture* copy = MakeOutput(1, 22);
    material->m_Textures.push_back(PPtr<ProceduralTexture>(copy));
    Load(*material->m_Textures[0]);
    Load(*copy);
    Load(*material);
    FramesUntilIdle();

    EXPECT_TRUE(Logged("ProceduralMaterial(Moss): Unexpected error (Texture input is not in RAM), try a reimport",
                       input->GetInstanceID()));
    ASSERT_EQ(kProceduralUploadGenerated, copy->GetUploadState());
    // Either of the two outputs may be uploaded last, so the copy's upload is looked for among the
    // last two. The check below confirms that the right one was picked.
    const RecordedTextureUpload& upload = m_Device.textureUploads.back().texture == copy->GetTextureID()
                                              ? m_Device.textureUploads.back()
                                              : m_Device.textureUploads[m_Device.textureUploads.size() - 2];
    EXPECT_EQ(copy->GetTextureID(), upload.texture);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>(upload.pixels.begin(), upload.pixels.begin() + 4)));
    EXPECT_EQ(0, material->GetPendingGenerations());
}

TEST_F(SubstanceSystemTest, EngineErrorsAreReportedOnTheMainThreadNamingAGoneMaterialInvalid)
{
    SubstanceSystem& system = *SubstanceSystem::Create(0);
    // The material is created but not loaded, so no link or generation of its own can add
    // messages; only its name and id are needed.
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 1);
    const InstanceID id = material->GetInstanceID();
    system.PostEngineError("Failed to apply substance input", id, 3);
    // No object has the id 77. The name then falls back to INVALID and the message is logged
    // against id 0, while the error code is still reported.
    system.PostEngineError("Failed to apply substance input", 77, 4);
    // Errors may be posted from any thread, but turning an id into a name needs the main thread,
    // so the text is put together only in the pump.
    EXPECT_FALSE(Logged("Failed to apply substance input Material(Rock) Error Code (3)", id)) << "not before the pump";
    Frame();
    EXPECT_TRUE(Logged("Failed to apply substance input Material(Rock) Error Code (3)", id));
    EXPECT_TRUE(Logged("Failed to apply substance input Material(INVALID) Error Code (4)", 0));
}
