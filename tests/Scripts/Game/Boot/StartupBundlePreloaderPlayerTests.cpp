// The start-up preloader inside the whole player on a manual clock, over the
// scene the data builder makes from Fixtures/Preloader/preloader-scene.json
// (a bundle manager, a game flow with a menu state, a loading screen over its
// splash, the preloader) and the
// two fixture bundles of that folder, served by a loopback content server
// (the preloader asks for the content server's copies); one player per case.
#include "Scripts/Game/Boot/StartupBundlePreloader.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/LoadingScreen.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Kelvandor::BundleManager;
using Kelvandor::GameFlow;
using System::String;

// Monotonic time that moves only when told; the engine's worker threads
// read it too.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::atomic<std::uint64_t> m_Nanoseconds{5000ull * 1000000000ull};
};

String* S(const char* text)
{
    return ScriptStringNew(text);
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool Loaded(const char* bundle, const char* asset)
{
    return BundleManager::FindInAllAssets(S(bundle), S(asset)) != nullptr;
}

// The index of the first message from `from` on that contains the text; -1
// when none does.
int IndexOf(const ReportCapture& reports, const std::string& text, std::size_t from = 0)
{
    const std::vector<std::string>& messages = reports.Messages();
    for (std::size_t i = from; i < messages.size(); ++i)
    {
        if (messages[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// What the test saw at the end of the frame the game flow started in.
struct StartFrame
{
    bool seen = false;
    float time = 0.0f;
    bool firstLoaded = false;
    bool secondLoaded = false;
    std::size_t secondFetches = 0;
    // The splash's shader switch, which the fade-out turns off first.
    bool splashSwitch = true;
};

class StartupBundlePreloaderInThePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        ASSERT_TRUE(m_Server.IsListening());
        for (const char* bundle : {Kelvandor::FirstPreloadBundle, Kelvandor::SecondPreloadBundle})
        {
            const std::string bytes = FileText(std::string(ORVIX_PRELOADER_BUNDLE_DIR) + "/" +
                                               bundle + "/bundle.orvixraw");
            ASSERT_FALSE(bytes.empty()) << bundle;
            m_Server.AddBody(std::string("/content/") + bundle, bytes);
        }
        // A download cache of its own: a copy kept by an earlier run would
        // answer in place of the server.
        char pattern[] = "/tmp/orvix-preloader-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        SetPlatformFolderRoot(m_Root.c_str());
        SetClockSource(&s_Clock);
        // The shell's transport.
        InstallIPhoneWWWFactory();
        m_Started = true;
        InProcessPlayer::Start(ORVIX_PRELOADER_SCENE_BUNDLE, 32, 32);
        ASSERT_FALSE(HasFatalFailure());
        // The content server's bundle address, as the address set-up makes
        // it from the scene's base; set before the preloader's first step.
        Kelvandor::ContentUrls::bundleBaseUrl = S(m_Server.Url("/content/").c_str());
    }
    void TearDown() override
    {
        // A case skipped after an earlier one's player leaves it alone.
        if (!m_Started)
            return;
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
        SetClockSource(nullptr);
        SetPlatformFolderRoot(nullptr);
        std::filesystem::remove_all(m_Root);
    }

    // One 60 Hz frame of the manual clock, after the shell's part between
    // frames: the URL loading pass and the main thread's jobs that deliver
    // its answers.
    static void Frame()
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        s_Clock.Advance(1.0 / 60.0);
        KelvandorTests::StepFrames(1);
    }

    // Frames until the condition holds after one, each followed by `after`;
    // fails after 20 s of waiting (the bundles are read on the loading
    // thread, whatever the clock says).
    static void FramesUntil(const std::function<bool()>& condition,
                            const std::function<void()>& after = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never held";
            Frame();
            if (after)
                after();
        } while (!condition());
    }

    // How often the server was asked for that bundle.
    std::size_t Fetches(const char* bundle) const
    {
        std::size_t count = 0;
        for (const LoopbackRequest& request : m_Server.Requests())
            count += request.target == std::string("/content/") + bundle ? 1 : 0;
        return count;
    }

    static inline ManualClock s_Clock;
    LoopbackHttpServer m_Server;
    std::string m_Root;
    bool m_Started = false;
};

TEST_F(StartupBundlePreloaderInThePlayer, LoadsTheFirstBundleStartsTheGameThenLoadsTheSecond)
{
    ReportCapture reports;
    GameFlow* flow = GameFlow::instance;
    ASSERT_NE(nullptr, flow);
    ASSERT_EQ(nullptr, flow->currentState) << "nothing started the game before the preloader";
    auto* menu = KelvandorTests::FindBehaviour<Kelvandor::GameState>("Menu");
    ASSERT_NE(nullptr, menu);
    Kelvandor::LoadingScreen* screen = Kelvandor::LoadingScreen::instance;
    ASSERT_NE(nullptr, screen);
    auto* splash =
        KelvandorTests::FindBehaviour<Kelvandor::MaterialPropertyAnimator>("SplashImage");
    ASSERT_NE(nullptr, splash);
    bool fadedEarly = false;

    StartFrame start;
    float secondLogTime = -1.0f;
    FramesUntil([&reports] { return reports.CountContaining(Kelvandor::PreloadLogB) > 0; },
                [&]
                {
                    if (!start.seen && flow->currentState == nullptr)
                        fadedEarly = fadedEarly || !splash->intSwitch;
                    if (!start.seen && flow->currentState != nullptr)
                    {
                        start.seen = true;
                        start.splashSwitch = splash->intSwitch;
                        start.time = OrvixEngine::Time::get_time();
                        start.firstLoaded = Loaded(Kelvandor::FirstPreloadBundle, "lamp");
                        start.secondLoaded = Loaded(Kelvandor::SecondPreloadBundle, "Greeting");
                        start.secondFetches = Fetches(Kelvandor::SecondPreloadBundle);
                    }
                    if (secondLogTime < 0.0f && reports.CountContaining(Kelvandor::PreloadLogB) > 0)
                        secondLogTime = OrvixEngine::Time::get_time();
                });
    ASSERT_FALSE(HasFatalFailure());

    // Initialised: the shipped bundles' address of the phone platform, below
    // the streaming-assets folder (offline, no manifest is asked for).
    const std::string streaming =
        ScriptStringToUTF8(OrvixEngine::Application::get_streamingAssetsPath());
    EXPECT_EQ(std::string(Kelvandor::LocalFileUrlPrefix) + streaming + "/Bundles/ios/",
              ScriptStringToUTF8(BundleManager::baseDownloadUrl));
    EXPECT_EQ(0u, Fetches("ios"));
    EXPECT_EQ(1u, Fetches(Kelvandor::FirstPreloadBundle));
    EXPECT_EQ(1u, Fetches(Kelvandor::SecondPreloadBundle));

    // The game flow started into the menu with the first bundle's assets
    // all loaded, before the second was asked for.
    ASSERT_TRUE(start.seen);
    EXPECT_EQ(menu, flow->currentState);
    EXPECT_EQ(static_cast<std::int32_t>(Kelvandor::GameStateId::Menu),
              Kelvandor::RaceContext::stateId.Get());
    EXPECT_TRUE(start.firstLoaded);
    EXPECT_FALSE(start.secondLoaded);
    EXPECT_EQ(0u, start.secondFetches);
    // The splash faded from that frame on, not before.
    EXPECT_FALSE(fadedEarly);
    EXPECT_FALSE(start.splashSwitch);
    EXPECT_TRUE(Loaded(Kelvandor::FirstPreloadBundle, "bench"));
    auto* greeting = BundleManager::GetAssetFromAll<OrvixEngine::TextAsset>(
        S(Kelvandor::SecondPreloadBundle), S("Greeting"));
    ASSERT_NE(nullptr, greeting);
    EXPECT_EQ("second bundle", ScriptStringToUTF8(greeting->get_text()));

    // The steps' lines in order: first load, game started (time A), second
    // load, time B.
    const int firstDone =
        IndexOf(reports, std::string(Kelvandor::LoadAllDoneLogA) + Kelvandor::FirstPreloadBundle);
    const int logA = IndexOf(reports, Kelvandor::PreloadLogA);
    const int secondStart = IndexOf(reports, Kelvandor::LoadAllStartLog, logA < 0 ? 0 : logA);
    const int secondDone =
        IndexOf(reports, std::string(Kelvandor::LoadAllDoneLogA) + Kelvandor::SecondPreloadBundle);
    const int logB = IndexOf(reports, Kelvandor::PreloadLogB);
    ASSERT_LE(0, firstDone);
    EXPECT_LT(firstDone, logA);
    EXPECT_LT(logA, secondStart);
    EXPECT_LT(secondStart, secondDone);
    EXPECT_LT(secondDone, logB);

    // Each time log carries the engine time of its frame, as the engine
    // writes a float.
    ASSERT_LE(0, logA);
    ASSERT_LE(0, logB);
    EXPECT_EQ(ScriptStringToUTF8(String::Concat(Kelvandor::PreloadLogA, start.time)),
              reports.Messages()[static_cast<std::size_t>(logA)]);
    EXPECT_EQ(ScriptStringToUTF8(String::Concat(Kelvandor::PreloadLogB, secondLogTime)),
              reports.Messages()[static_cast<std::size_t>(logB)]);
    EXPECT_LT(start.time, secondLogTime) << "the second load takes frames of its own";

    // The routine ran once: nothing more comes of later frames. The splash's
    // 0.5 s fade-out ends with it and its kept objects destroyed.
    while (OrvixEngine::Time::get_time() < start.time + 0.6f)
        Frame();
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(screen));
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(splash));
    EXPECT_EQ(nullptr, OrvixEngine::GameObject::Find(S("SplashBackdrop")));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::PreloadLogA));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::PreloadLogB));
    EXPECT_EQ(2, reports.CountContaining(Kelvandor::LoadAllStartLog));
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::PreloadNoGameFlowMessage));
}

TEST_F(StartupBundlePreloaderInThePlayer, WithoutAGameFlowOrASplashItSaysSoAndStillLoadsTheSecond)
{
    ReportCapture reports;
    // Both gone before the preloader's first frame: the splash is skipped
    // without a word, the missing game flow is said.
    GameFlow* flow = GameFlow::instance;
    ASSERT_NE(nullptr, flow);
    ASSERT_NE(nullptr, Kelvandor::LoadingScreen::instance);
    OrvixEngine::Object::DestroyImmediate(flow->get_gameObject());
    OrvixEngine::Object::DestroyImmediate(Kelvandor::LoadingScreen::instance->get_gameObject());
    FramesUntil([&reports] { return reports.CountContaining(Kelvandor::PreloadLogB) > 0; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::PreloadNoGameFlowMessage));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::PreloadLogA));
    EXPECT_TRUE(Loaded(Kelvandor::FirstPreloadBundle, "lamp"));
    EXPECT_TRUE(Loaded(Kelvandor::SecondPreloadBundle, "Greeting"));
}
} // namespace
