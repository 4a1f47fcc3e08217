// The samples data (build/GameSamples) inside the whole player on the
// capture clock (60 frames a second of game time): the tween showcase's
// moves, fades, fields, loop log and labels; the three bundle loader samples
// over the data's streaming-assets bundles (the scene names no content
// server) and over an empty folder as the content server; and the player
// program run headless on the data. One player per case.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/TweenKit.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/Game/Boot/BundleLoadOperation.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/Samples/BundleLoaderSamples.h"
#include "Scripts/Game/Boot/Samples/SampleNames.h"
#include "Scripts/Game/Boot/Samples/TweenShowcase.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Utility/Gui/GuiPlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Kelvandor::BundleManager;
using System::String;

String* S(const char* text)
{
    return ScriptStringNew(text);
}

std::string Text(String* text)
{
    return text == nullptr ? std::string("(null)") : ScriptStringToUTF8(text);
}

int CountEqual(const ReportCapture& reports, const std::string& text)
{
    int count = 0;
    for (const std::string& message : reports.Messages())
        count += message == text ? 1 : 0;
    return count;
}

int IndexOf(const ReportCapture& reports, const std::string& text)
{
    const std::vector<std::string>& messages = reports.Messages();
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        if (messages[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

bool IsBundleLoaded(const char* name)
{
    return BundleManager::loadedBundles->ContainsKey(S(name));
}

class GameSamplesInThePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        // A download cache of its own.
        char pattern[] = "/tmp/orvix-game-samples-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        SetPlatformFolderRoot(m_Root.c_str());
        InstallIPhoneWWWFactory();
        m_Started = true;
        GuiPlayerSupport::Start(ORVIX_GAME_SAMPLES_BUNDLE);
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
        SetPlatformFolderRoot(nullptr);
        std::filesystem::remove_all(m_Root);
    }

    // A content server's bundle address, set before the samples' first
    // step: a folder as a file address.
    static void ServeBundlesFrom(const std::string& folder)
    {
        Kelvandor::ContentUrls::bundleBaseUrl = S(("file://" + folder + "/").c_str());
    }

    // One frame; with `loading`, after the shell's part between frames (the
    // URL loading pass and the jobs that deliver its answers). Without it
    // a download started stays where it is.
    static void Frame(bool loading = true)
    {
        if (loading)
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(1);
        }
        UIPlayerSupport::StepFrame();
    }

    // Loading frames until the condition holds; fails after 20 s of wall
    // time (bundles are read on the loading thread).
    static void FramesUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never held";
            Frame();
        }
    }

    std::string m_Root;
    bool m_Started = false;
};

// The showcase's own number tween: its play head is the showcase's clock.
TweenKit::Tween* NumberTween(Kelvandor::TweenShowcase* showcase)
{
    for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
    {
        if (tween->m_Target != showcase || tween->m_IsKilled)
            continue;
        TweenKit::TweenProperty* property = tween->m_Properties->At(0);
        if (Text(property->m_Name) == Kelvandor::DemoNumberProperty)
            return tween;
    }
    return nullptr;
}

TEST_F(GameSamplesInThePlayer, ShowcaseMovesFadesAndCountsAndMissingBundlesEndTheLoaders)
{
    ReportCapture reports;
    // An empty folder: every sample bundle is missing.
    const std::string empty = m_Root + "/no-bundles";
    std::filesystem::create_directories(empty);
    ServeBundlesFrom(empty);

    auto* showcase = KelvandorTests::FindBehaviour<Kelvandor::TweenShowcase>("Showcase");
    ASSERT_NE(nullptr, showcase);
    EXPECT_EQ(Kelvandor::DemoTextStartValue, Text(showcase->shownText));
    OrvixEngine::Transform* moverA = showcase->moverA;
    OrvixEngine::Material* material =
        showcase->sequenceTarget->GetComponent<OrvixEngine::Renderer>()->get_material();
    ASSERT_NE(nullptr, material);
    const float startAlpha = material->get_color().a;

    // The labels draw in the first GUI pass: their rows differ from the
    // camera's clear colour. The variant sample's buttons, laid out at the
    // same corner, wait until then.
    auto* variant =
        KelvandorTests::FindBehaviour<Kelvandor::VariantSceneLoaderSample>("VariantSceneLoader");
    ASSERT_NE(nullptr, variant);
    variant->set_enabled(false);
    Frame();
    Frame();
    {
        const GuiPlayerSupport::FramePixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        // The clear colour (0.1, 0.12, 0.18) as the frame holds it.
        const UIPlayerSupport::Rgba clear{26, 31, 46, 255};
        for (int label = 0; label < 2; ++label)
        {
            const OrvixEngine::Rect rect = GuiPlayerSupport::TopLevelRect(showcase, label);
            EXPECT_GT(rect.width, 0.0f) << "label " << label;
            int drawn = 0;
            for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.width); ++x)
            {
                for (int dy = 1; dy < static_cast<int>(rect.height) - 1; ++dy)
                {
                    const int y = GuiPlayerSupport::kHeight - 1 - static_cast<int>(rect.y) - dy;
                    drawn += UIPlayerSupport::Near(pixels.At(x, y), clear, 8) ? 0 : 1;
                }
            }
            EXPECT_GT(drawn, 0) << "label " << label << " drew nothing";
        }
    }
    variant->set_enabled(true);

    TweenKit::Tween* clock = NumberTween(showcase);
    ASSERT_NE(nullptr, clock);
    const std::string loopMessage = Kelvandor::DemoLoopMessage;
    // Each check at the first frame whose play head reaches its time.
    bool sawFadeStart = false;
    bool sawForwardEnd = false;
    bool sawMoverA = false;
    bool sawBackwardEnd = false;
    float alphaBeforeFade = -1.0f;
    bool sawSecondForwardEnd = false;
    while (clock->m_Position < 9.1)
    {
        Frame();
        const double t = clock->m_Position;
        const float alpha = material->get_color().a;
        if (t < 1.5 - 1e-4)
            alphaBeforeFade = alpha;
        if (!sawFadeStart && t > 1.5 + 1e-4)
        {
            sawFadeStart = true;
            EXPECT_EQ(startAlpha, alphaBeforeFade) << "no fade before 1.5 s";
            EXPECT_LT(alpha, startAlpha) << "the fade runs from 1.5 s";
        }
        if (!sawForwardEnd && t >= 3.0 - 1e-4)
        {
            sawForwardEnd = true;
            EXPECT_NEAR(27.5f, showcase->shownNumber, 1e-3f);
            EXPECT_EQ(Kelvandor::DemoTextEndValue, Text(showcase->shownText));
            EXPECT_NEAR(0.0f, alpha, 1e-3f) << "transparent at the end of the forward pass";
            EXPECT_EQ(1, reports.CountContaining(loopMessage)) << "moverB's first loop ended";
        }
        if (sawFadeStart && !sawForwardEnd)
        {
            EXPECT_GT(alpha, 0.0f) << "still fading at " << t;
        }
        if (!sawMoverA && t >= 4.0 - 1e-4)
        {
            sawMoverA = true;
            const OrvixEngine::Vector3 at = moverA->get_position();
            EXPECT_NEAR(-3.0f, at.x, 1e-3f);
            EXPECT_NEAR(6.0f, at.y, 1e-3f);
            EXPECT_NEAR(0.0f, at.z, 1e-3f);
        }
        if (!sawBackwardEnd && t >= 6.0 - 1e-4)
        {
            sawBackwardEnd = true;
            EXPECT_NEAR(0.0f, showcase->shownNumber, 1e-3f);
            EXPECT_EQ(Kelvandor::DemoTextStartValue, Text(showcase->shownText));
            EXPECT_NEAR(startAlpha, alpha, 1e-3f) << "the pass back undoes the fade";
            EXPECT_EQ(2, reports.CountContaining(loopMessage));
        }
        if (!sawSecondForwardEnd && t >= 9.0 - 1e-4)
        {
            sawSecondForwardEnd = true;
            EXPECT_NEAR(0.0f, alpha, 1e-3f) << "transparent again at the end of the next pass";
            EXPECT_NEAR(27.5f, showcase->shownNumber, 1e-3f);
            EXPECT_EQ(3, reports.CountContaining(loopMessage));
        }
    }
    EXPECT_TRUE(sawFadeStart && sawForwardEnd && sawMoverA && sawBackwardEnd &&
                sawSecondForwardEnd);

    // The missing bundles: the bundle layer's error once for each sample
    // that asked, and no sample went on to its fetch or unload.
    FramesUntil([] { return BundleManager::downloads->get_Count() == 0; });
    for (int i = 0; i < 5; ++i)
        Frame();
    String* objectsError = nullptr;
    String* scenesError = nullptr;
    ASSERT_TRUE(BundleManager::downloadErrors->TryGetValue(S(Kelvandor::SampleLoadBundleName),
                                                           objectsError));
    ASSERT_TRUE(BundleManager::downloadErrors->TryGetValue(S(Kelvandor::SampleSceneBundleName),
                                                           scenesError));
    EXPECT_EQ(1, CountEqual(reports, Text(objectsError)));
    EXPECT_EQ(2, CountEqual(reports, Text(scenesError))) << "the scene and the variant sample";
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::SampleAssetLog));
    EXPECT_EQ(0, reports.CountContaining("Unloaded bundle "));
}

TEST_F(GameSamplesInThePlayer, LoadersLoadTheSampleScenesAndGiveTheirBundlesBack)
{
    ReportCapture reports;
    // No content server address, as in ./run: the data's shipped bundles
    // serve.
    ASSERT_EQ(nullptr, Kelvandor::ContentUrls::bundleBaseUrl);
    auto* variant =
        KelvandorTests::FindBehaviour<Kelvandor::VariantSceneLoaderSample>("VariantSceneLoader");
    ASSERT_NE(nullptr, variant);

    // The downloads start and are held: no loading pass runs.
    for (int i = 0; i < 3; ++i)
        Frame(false);
    ASSERT_TRUE(BundleManager::downloads->ContainsKey(S(Kelvandor::SampleVariantBundleName)))
        << "the level loads wait for their bundle";
    const auto levelLoads = [](const char* level)
    {
        int count = 0;
        for (Kelvandor::BundleLoadOperation* operation : *BundleManager::pendingOperations)
        {
            auto* load = ScriptAs<Kelvandor::LevelLoadOperation>(operation);
            count += load != nullptr && Text(load->levelName) == level ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(1, levelLoads(Kelvandor::SampleVariantSceneName));
    // A tap on the first variant button while the load runs.
    GuiPlayerSupport::Click(GuiPlayerSupport::TopLevelRect(variant, 0));
    // The new sequence reaches its level load after the bundle layer's start.
    for (int i = 0; i < 3; ++i)
        Frame(false);
    EXPECT_TRUE(BundleManager::downloads->ContainsKey(S(Kelvandor::SampleVariantBundleName)))
        << "the tap came while the load ran";
    EXPECT_EQ(2, levelLoads(Kelvandor::SampleVariantSceneName)) << "a second, independent sequence";
    EXPECT_EQ(1, levelLoads(Kelvandor::SampleSceneName));

    const std::string variantDone =
        std::string(Kelvandor::LoadLevelDoneLog) + Kelvandor::SampleVariantSceneName;
    const std::string roomDone =
        std::string(Kelvandor::LoadLevelDoneLog) + Kelvandor::SampleSceneName;
    FramesUntil(
        [&]
        {
            return reports.CountContaining(variantDone + Kelvandor::LoadLevelLogMid) == 2 &&
                   reports.CountContaining(roomDone + Kelvandor::LoadLevelLogMid) == 1 &&
                   reports.CountContaining(Kelvandor::SampleAssetLog) == 1;
        });
    Frame();

    EXPECT_NE(nullptr, OrvixEngine::GameObject::Find(S("SampleRoomFloor")))
        << "the sample scene's objects appeared";
    EXPECT_NE(nullptr, OrvixEngine::GameObject::Find(S("SampleVariantPillar")));
    const std::string scenesUnloaded =
        std::string("Unloaded bundle ") + Kelvandor::SampleSceneBundleName + ".";
    EXPECT_EQ(1, CountEqual(reports, scenesUnloaded))
        << "unloaded once, by whichever sequence finished first";
    EXPECT_FALSE(IsBundleLoaded(Kelvandor::SampleSceneBundleName));

    // The asset sample: its log with nothing after it (no asset load was
    // made), then the bundle it loaded given back.
    const int assetLog = IndexOf(reports, Kelvandor::SampleAssetLog);
    const int objectsUnloaded =
        IndexOf(reports, std::string("Unloaded bundle ") + Kelvandor::SampleLoadBundleName + ".");
    EXPECT_GE(assetLog, 0);
    EXPECT_GT(objectsUnloaded, assetLog);
    EXPECT_FALSE(IsBundleLoaded(Kelvandor::SampleLoadBundleName));
    EXPECT_EQ(0, BundleManager::loadedBundles->get_Count());
}

TEST(GameSamplesHeadless, PlayerRunsSixtyFramesOnTheSamplesData)
{
    const KelvandorTests::HeadlessPlayerRun run =
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_GAME_SAMPLES_BUNDLE, 60);
    KelvandorTests::ExpectCleanHeadlessRun(run, 60);
}
} // namespace
