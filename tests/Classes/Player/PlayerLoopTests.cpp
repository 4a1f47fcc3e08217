// The order of a frame, recorded: every hook slot and the device's frame calls
// append to one list, so a step that moves, vanishes or runs twice shows up
// as a difference from the expected sequence.
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/PlayerStages.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/IAudio.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/CountingGfxDevice.h"

#include <algorithm>
#include <utility>

namespace
{
std::vector<std::string> s_Events;

template <int Slot> void RecordHook()
{
    s_Events.push_back("h" + std::to_string(Slot));
}

template <int... Slots> void InstallRecordingHooks(std::integer_sequence<int, Slots...>)
{
    ((GetPlayerLoopHooks().slots[Slots] = &RecordHook<Slots>), ...);
    GetPlayerLoopHooks().rendererSceneNotifyInvisible = [] { s_Events.push_back("invisible"); };
    GetPlayerLoopHooks().refreshDirtyRenderers = [] { s_Events.push_back("refresh"); };
    GetPlayerLoopHooks().rendererSceneEndOfFrame = [] { s_Events.push_back("sceneEnd"); };
}

// The audio module as the loop and the stages reach it: each call recorded.
class RecordingAudio : public IAudio
{
public:
    void SetPause(bool) override { s_Events.push_back("audio pause"); }
    void SetPlayerPause(bool pause) override
    {
        s_Events.push_back(pause ? "audio player paused" : "audio player resumed");
    }
    void FixedUpdate() override { s_Events.push_back("audio fixed"); }
    void Update() override { s_Events.push_back("audio update"); }
    void ProcessRegistryOnShutdown() override { s_Events.push_back("audio shutdown walk"); }
    void ProcessRegistryAfterRender() override { s_Events.push_back("audio render walk"); }
    void ProcessRegistryOnSceneReplaced() override { s_Events.push_back("audio scene walk"); }
    void ProcessRegistryUnusedA() override {}
    void ProcessRegistryUnusedB() override {}
    AudioClip* CreateAudioClipFromStream(void*, int) override { return nullptr; }
    bool CanStreamAudioType(int) override { return false; }
    AudioKit::DSP GetOrCreateFilterDSP(AudioCustomFilter*) override { return AudioKit::DSP(); }
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
    AudioKit::DSP GetFilterDSP(AudioCustomFilter*) override { return AudioKit::DSP(); }
    void SetFilterBypass(AudioKit::DSP, bool) override {}
    void ApplyAudioSettings(int) override {}
};

class FrameDevice : public CountingDevice
{
public:
    bool valid = true;

    void BeginFrame() override
    {
        CountingDevice::BeginFrame();
        s_Events.push_back("begin");
    }
    void EndFrame() override
    {
        CountingDevice::EndFrame();
        s_Events.push_back("end");
    }
    void Clear(int, const ColorRGBAf&, float, int) override { s_Events.push_back("clear"); }
    void PresentToScreen() override { s_Events.push_back("present"); }
    void CompleteAllSkinningJobs() override
    {
        CountingDevice::CompleteAllSkinningJobs();
        s_Events.push_back("skinning");
    }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override { return false; }
};

class PlayerLoopTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        ResetPlayerLoopState();
        SetGfxDevice(&m_Device);
        InstallRecordingHooks(std::make_integer_sequence<int, kPlayerLoopHookCount>());
        GetPlayerLoopHooks().slots[kUnusedHook35] = nullptr;
        SetIAudio(&m_Audio);
        // The registry's off-screen pass ends with the reflection-probe step:
        // it marks where the cameras render.
        CreateCameraRegistry();
        CameraFrameSteps steps;
        steps.updateReflectionProbes = [] { s_Events.push_back("cameras"); };
        GetCameraRegistry().SetFrameSteps(steps);
        // One frame so that the fixed clock has started; then a frame long
        // enough for at least one fixed step.
        PlayerLoop(false, true, nullptr);
        m_Clock.Advance(0.05);
        s_Events.clear();
    }
    void TearDown() override
    {
        SetIAudio(nullptr);
        GetPlayerLoopHooks() = PlayerLoopHooks{};
        DestroyCameraRegistry();
        SetGfxDevice(nullptr);
        DestroyPreloadManager();
        ResetPlayerLoopState();
        ManagerTest::TearDown();
    }

    // The frame up to the fixed steps, the steps, and the frame after them
    // up to the rendering step.
    static std::vector<std::string> ExpectedUpdate(int fixedSteps, bool rendering)
    {
        std::vector<std::string> events = {"h18", "h17", "h37", "h34"};
        if (rendering)
            events.push_back("invisible");
        for (const char* hook : {"h19", "h14", "h30"})
            events.push_back(hook);
        for (int step = 0; step < fixedSteps; ++step)
        {
            events.push_back("h31");
            if (step == 0)
                events.push_back("h6");
            events.push_back("audio fixed");
            for (const char* hook : {"h25", "h10", "h2", "h8", "h28"})
                events.push_back(hook);
        }
        for (const char* hook : {"h3", "h7", "h41", "h0", "h32", "h23", "h1", "h26", "h10", "h27",
                                 "h20", "h14", "h15", "h16", "h36", "h38", "h24", "audio update", "h22"})
            events.push_back(hook);
        if (rendering)
            events.push_back("h5");
        events.push_back("h21");
        events.push_back("refresh");
        events.push_back("h33");
        if (rendering)
        {
            events.push_back("audio render walk");
            events.push_back("h29");
        }
        events.push_back("h11");
        events.push_back("h12");
        return events;
    }

    FrameDevice m_Device;
    RecordingAudio m_Audio;
};

TEST_F(PlayerLoopTest, NormalFrameRunsEveryStepInOrderThenRendersAndPresents)
{
    PlayerLoop(false, true, nullptr);

    const int fixedSteps = GetPlayerLoopFrameTimings().fixedStepCount;
    // Presenting zeroes the timings: the count is gone, the steps are not.
    int counted = 0;
    for (const std::string& event : s_Events)
        counted += event == "h25" ? 1 : 0;
    ASSERT_GE(counted, 1);
    EXPECT_EQ(0, fixedSteps);
    std::vector<std::string> expected = ExpectedUpdate(counted, true);
    // The cameras first (with none, no camera begins the device frame), and
    // no clear but the cameras' own.
    for (const char* step : {"cameras", "begin", "h13", "h40", "skinning", "h39", "end", "present", "sceneEnd"})
        expected.push_back(step);
    EXPECT_EQ(expected, s_Events);
}

// The GUI's input pass sees the frame's queued events; what it left in the
// queue is gone when the frame ends.
TEST_F(PlayerLoopTest, TheGUIEventQueueIsEmptiedAtTheFrameEnd)
{
    CreateManager<InputManager>(kManagerInputManager);
    static std::size_t s_SeenByTheGUI = 0;
    s_SeenByTheGUI = 0;
    GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook] = []
    { s_SeenByTheGUI = GetInputEventQueue().GetEventCount(); };
    InputEventRecord event;
    event.type = 4;
    GetInputEventQueue().QueueEvent(event);
    GetInputEventQueue().QueueEvent(event);
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(2u, s_SeenByTheGUI);
    EXPECT_EQ(0u, GetInputEventQueue().GetEventCount());
}

TEST_F(PlayerLoopTest, BatchModeFrameRendersTheCamerasWithoutTheDefaultRenderPathAndPresentation)
{
    PlayerLoop(true, true, nullptr);

    const int fixedSteps = GetPlayerLoopFrameTimings().fixedStepCount;
    ASSERT_GE(fixedSteps, 1);
    std::vector<std::string> expected = ExpectedUpdate(fixedSteps, true);
    // The skinning the frame scheduled is done although nothing is presented.
    for (const char* step : {"cameras", "skinning", "h39", "sceneEnd"})
        expected.push_back(step);
    EXPECT_EQ(expected, s_Events);
}

// With a skinning step installed, the frame the cameras draw in is begun
// first, so that the device can map the skinning jobs' output; the jobs are
// complete before the frame ends, in both render paths.
TEST_F(PlayerLoopTest,
       SkinningIsScheduledInsideTheDeviceFrameBeforeTheCamerasAndCompletedBeforeItEnds)
{
    GetPlayerLoopHooks().updateSkinnedRenderers = [] {
        s_Events.push_back(GetGfxDevice().IsInsideFrame() ? "skin in frame" : "skin outside frame");
    };
    const struct
    {
        bool batchMode;
        std::vector<std::string> rendering;
    } cases[] = {
        {false,
         {"begin", "skin in frame", "cameras", "h13", "h40", "skinning", "h39", "end", "present",
          "sceneEnd"}},
        {true, {"begin", "skin in frame", "cameras", "skinning", "end", "h39", "sceneEnd"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.batchMode ? "batch mode" : "default path");
        s_Events.clear();
        PlayerLoop(c.batchMode, true, nullptr);
        const auto first = std::find(s_Events.begin(), s_Events.end(), "h12");
        ASSERT_NE(s_Events.end(), first);
        EXPECT_EQ(c.rendering, std::vector<std::string>(first + 1, s_Events.end()));
        m_Clock.Advance(0.05);
    }
}

TEST_F(PlayerLoopTest, FrameWithoutRenderingSkipsEveryRenderingStep)
{
    PlayerLoop(false, false, nullptr);

    const int fixedSteps = GetPlayerLoopFrameTimings().fixedStepCount;
    ASSERT_GE(fixedSteps, 1);
    std::vector<std::string> expected = ExpectedUpdate(fixedSteps, false);
    expected.push_back("sceneEnd");
    EXPECT_EQ(expected, s_Events);
}

TEST_F(PlayerLoopTest, LostDeviceFrameReleasesRenderTexturesAndStopsAfterTheGuard)
{
    LogCapture log;
    // The lost device's render textures go; nothing else is reloaded before
    // the device says its context was recreated.
    DeviceResourceCallbacks& reloads = GetDeviceResourceCallbacks();
    const DeviceResourceCallbackFunction releaseRenderTextures = []
    { s_Events.push_back("releaseRT"); };
    const DeviceResourceCallbackFunction reloadShaders = []
    { s_Events.push_back("reloadShaders"); };
    reloads.releaseRenderTextures.Register(releaseRenderTextures);
    reloads.reloadShaders.Register(reloadShaders);
    m_Device.valid = false;
    const int framesBefore = m_Time->GetFrameCount();

    PlayerLoop(false, true, nullptr);

    const std::vector<std::string> expected = {"h18", "h17", "h37", "releaseRT"};
    EXPECT_EQ(expected, s_Events);
    EXPECT_EQ(framesBefore + 1, m_Time->GetFrameCount());
    EXPECT_EQ(1, log.Count("Skipped frame because GfxDevice is in invalid state (device lost)"));

    // The next frame with a working device renders again.
    m_Device.valid = true;
    s_Events.clear();
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ((std::vector<std::string>{"present", "sceneEnd"}),
              std::vector<std::string>(s_Events.end() - 2, s_Events.end()));
    EXPECT_EQ(0, std::count(s_Events.begin(), s_Events.end(), "releaseRT"));
    reloads.releaseRenderTextures.Unregister(releaseRenderTextures);
    reloads.reloadShaders.Unregister(reloadShaders);
}

void NestedFrame()
{
    s_Events.push_back("nested");
    PlayerLoop(false, true, nullptr);
}

TEST_F(PlayerLoopTest, NestedCallIsReportedAndTheOuterFrameGoesOn)
{
    LogCapture log;
    GetPlayerLoopHooks().slots[kPlayablesStage2Hook] = &NestedFrame;

    PlayerLoop(false, true, nullptr);

    EXPECT_EQ(1, log.Count("PlayerLoop called recursively!"));
    // The nested call ran its pre-guard hooks only, then the outer frame
    // finished and presented.
    const auto nested = std::find(s_Events.begin(), s_Events.end(), "nested");
    ASSERT_NE(s_Events.end(), nested);
    const std::vector<std::string> afterNested(nested + 1, nested + 4);
    EXPECT_EQ((std::vector<std::string>{"h18", "h17", "h1"}), afterNested);
    EXPECT_EQ((std::vector<std::string>{"present", "sceneEnd"}),
              std::vector<std::string>(s_Events.end() - 2, s_Events.end()));
}

TEST(PlayerLoopFrameRate, VSyncAndTargetRatesFollowTheirLimits)
{
    const int saved = GetTargetFrameRate();
    SetTargetFrameRate(-1);
    EXPECT_FLOAT_EQ(1000.0f, GetTargetFrameRateForVSync(0));
    EXPECT_FLOAT_EQ(60.0f, GetTargetFrameRateForVSync(1));
    EXPECT_FLOAT_EQ(30.0f, GetTargetFrameRateForVSync(2));
    SetTargetFrameRate(45);
    EXPECT_FLOAT_EQ(45.0f, GetTargetFrameRateForVSync(0));
    SetTargetFrameRate(5000);
    EXPECT_FLOAT_EQ(1000.0f, GetTargetFrameRateForVSync(0));
    SetTargetFrameRate(saved);
}
TEST_F(PlayerLoopTest, PlayerPauseChangesReachTheAudioModuleOnce)
{
    ASSERT_EQ(kPlayerRunning, GetPlayerPause());
    CreateManager<BuildSettings>(kManagerBuildSettings);
    SetPlayerPause(kPlayerPaused, false);
    SetPlayerPause(kPlayerPaused, false);
    SetPlayerPause(kPlayerPausedInBackground, false);
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ((std::vector<std::string>{"audio player paused", "audio player paused", "audio player resumed"}),
              s_Events)
        << "a repeated state is not told again";
}
} // namespace

TEST_F(PlayerLoopTest, TemporaryRenderTexturesAgeOnceRightAfterThePreloadUpdate)
{
    GetPlayerLoopHooks().ageTempRenderTextures = [] { s_Events.push_back("age"); };
    PlayerLoop(false, true, nullptr);
    const auto age = std::find(s_Events.begin(), s_Events.end(), "age");
    ASSERT_NE(age, s_Events.end());
    EXPECT_EQ(std::count(s_Events.begin(), s_Events.end(), "age"), 1);
    // After the renderer scene's became-invisible step of a rendered frame.
    EXPECT_EQ(*(age - 2), "h34");
    EXPECT_EQ(*(age - 1), "invisible");
    EXPECT_EQ(*(age + 1), "h19");
}

TEST_F(PlayerLoopTest, WebStreamsAreIntegratedOnceBeforeThePreloadUpdate)
{
    GetPlayerLoopHooks().integrateWebStreams = [] { s_Events.push_back("web streams"); };
    GetPlayerLoopHooks().ageTempRenderTextures = [] { s_Events.push_back("age"); };
    PlayerLoop(false, true, nullptr);
    const auto web = std::find(s_Events.begin(), s_Events.end(), "web streams");
    ASSERT_NE(web, s_Events.end());
    EXPECT_EQ(std::count(s_Events.begin(), s_Events.end(), "web streams"), 1);
    // After the frame-begin check, before the renderer scene's step and the
    // preload update that comes before the temporary textures age.
    EXPECT_EQ(*(web - 1), "h34");
    EXPECT_EQ(*(web + 1), "invisible");
    EXPECT_EQ(*(web + 2), "age");
}

TEST_F(PlayerLoopTest, ProceduralMaterialsArePumpedOnceRightAfterTheAudioUpdate)
{
    GetPlayerLoopHooks().pumpProceduralMaterials = [] { s_Events.push_back("procedural"); };
    PlayerLoop(false, true, nullptr);
    const auto pump = std::find(s_Events.begin(), s_Events.end(), "procedural");
    ASSERT_NE(pump, s_Events.end());
    EXPECT_EQ(std::count(s_Events.begin(), s_Events.end(), "procedural"), 1);
    EXPECT_EQ(*(pump - 1), "audio update");
    EXPECT_EQ(*(pump + 1), "h22");
}
