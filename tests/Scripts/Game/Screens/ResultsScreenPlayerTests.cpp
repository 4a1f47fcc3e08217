// The results screen of the game's own bundle (build/Game) in the in-process
// player, frames of 1/30 s of game time, fingers through the shell's touch
// path: a race that runs out of energy with known race values and is not
// continued shows the screen when the continue offer's count ends (its
// backdrop drawn in its colour), reports the race's score for a signed-in player, opens the item
// and progress panel beside it, counts the score to its encoded text, offers
// the bonus popup (15) of the earned currencies until its close button is
// tapped, posts the share image to a loopback share endpoint on "share" and
// leads to state 17 on "other page".
#include "Scripts/Game/Screens/Results/ResultsScreen.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/SocialProfile/SocialProfile.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"
#include "Scripts/Game/Screens/Results/RewardLine.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ResultsScreenPlayer
{
using namespace Kelvandor;
using KelvandorTests::DescribePixel;
using KelvandorTests::GameBundleSession;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ScreenCentre;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFramesPerSecond = 30;
constexpr std::int32_t kEnergyOutState = 6;
constexpr std::int32_t kCountOverState = 5;

void Frames(int count)
{
    GameBundleSession::ShellFrames(count);
}

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
}

std::string Units(System::String* text)
{
    return ScriptStringToUTF8(text);
}

TEST(ResultsScreenPlayer, ARaceEndShowsTheScreenCountsTheScoreSharesAndLeadsToTheOtherPage)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.AddRoute("POST", "/share", "{}", 200);
    GameBundleSession session("");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, kFramesPerSecond);
    ASSERT_NE(nullptr, flow);
    // The share goes out through the profile layer's "http" back end, here to
    // the loopback server.
    SocialProfileConfig config;
    config.backend = kSocialBackendHttp;
    config.endpoint = server.Url("");
    ConfigureSocialProfile(config);
    Frames(15);
    ASSERT_TRUE(session.StartRace(flow, 1));
    Frames(15);

    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    ASSERT_NE(nullptr, registry);
    auto* screen = ScriptAs<ResultsScreen>(registry->Find(ScriptTypeObjectOf<ResultsScreen>()));
    ASSERT_NE(nullptr, screen);
    EXPECT_FALSE(screen->rootObject->get_activeSelf());

    // Known race values; the end scores them into RaceContext.score.
    RaceContext::hitsKind0 = 42;
    RaceContext::hitsKind1 = 9;
    RaceContext::combo = 14;
    RaceContext::bestCombo = 14;
    RaceContext::distance = 321.0f;
    // As after a Game Center sign-in: the score goes to the leaderboard.
    SocialServices* social = SocialServices::instance;
    ASSERT_NE(nullptr, social);
    social->gameCenterAuthenticated = true;
    auto reports = std::make_unique<ReportCapture>();
    // The energy-out state suspends the race behind the continue offer,
    // whose count, left alone, ends in the completed race's state: that
    // scores the race and shows the screen at its entry.
    flow->SwitchToState(kEnergyOutState);
    ASSERT_EQ(kEnergyOutState, RaceContext::stateId.Get());
    for (int frame = 0; frame < kFramesPerSecond * 9 && RaceContext::stateId == kEnergyOutState;
         ++frame)
        Frames(1);
    ASSERT_EQ(kCountOverState, RaceContext::stateId.Get());
    const std::int32_t score = RaceContext::score;
    EXPECT_GT(score, 0);

    // 2 s later the backdrop is drawn, at a point of it clear of texts and
    // buttons.
    Frames(kFramesPerSecond * 2);
    EXPECT_TRUE(screen->isOpen);
    EXPECT_TRUE(screen->rootObject->get_activeSelf());
    EXPECT_EQ(1, reports->CountContaining(std::string(ScreenTexts::ScoreReportLogA) +
                                          std::to_string(score)))
        << "the race's score reported once as the screen shows";
    reports.reset();
    auto* backdrop = screen->backdrop->GetComponent<OrvixEngine::RectTransform>();
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    backdrop->GetWorldCorners(corners);
    const float width = corners->At(2).x - corners->At(0).x;
    const float height = corners->At(2).y - corners->At(0).y;
    const int px = static_cast<int>(corners->At(0).x + width * 0.03f);
    const int py = static_cast<int>(corners->At(0).y + height * 0.06f);
    const Pixel expected = ToPixel(screen->backdrop->get_color());
    const Pixel seen = ReadPixel(px, py);
    EXPECT_LE(PixelDistance(seen, expected), 9)
        << "backdrop " << DescribePixel(expected) << ", seen " << DescribePixel(seen);

    // The count ends 0.4 s + 1.708 s after the screens opened; 0.7 s into
    // the show the item and progress panel opened beside it.
    Frames(kFramesPerSecond * 2);
    auto* itemPanel =
        ScriptAs<ItemProgressPanel>(registry->Find(ScriptTypeObjectOf<ItemProgressPanel>()));
    ASSERT_NE(nullptr, itemPanel);
    EXPECT_TRUE(itemPanel->isOpen);
    EXPECT_EQ(Units(screen->scoreMarker) +
                  Units(GlyphOffsetEncoder::EncodeRange10000(
                      ScriptToString(static_cast<float>(score), ScreenTexts::ResultsCountFormat))),
              Units(screen->scoreText->get_text()));

    // The race earned both currencies: the bonus popup names them and covers
    // the screen until its close button is tapped.
    KelvandorTests::ShellFinger finger(kWidth, kHeight, &Frames);
    ASSERT_GT(RaceContext::primaryReward.Get(), 0);
    ASSERT_GT(RaceContext::secondaryReward.Get(), 0);
    ScreenBase* bonus = PopupDispatcher::CurrentPopup(PopupType::BonusReward);
    ASSERT_EQ(BonusRewardPopup::instance, bonus);
    EXPECT_EQ(RewardLine::kBoth, BonusRewardPopup::instance->shownLine);
    EXPECT_TRUE(bonus->rootObject->get_activeSelf());
    finger.Tap(ScreenCentre(bonus->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    Frames(kFramesPerSecond);
    EXPECT_FALSE(bonus->rootObject->get_activeSelf());

    // Share: the share message and the share image's bytes to the endpoint.
    const std::string imagePath = ScriptStringToUTF8(SocialServices::SharePath());
    ASSERT_TRUE(std::filesystem::exists(imagePath)) << imagePath;
    const std::vector<char> image = FileBytes(imagePath);
    ASSERT_FALSE(image.empty());
    finger.Tap(
        ScreenCentre(screen->actionButtons->At(1)->GetComponent<OrvixEngine::RectTransform>()));
    for (int frame = 0; frame < kFramesPerSecond * 10 && server.RequestsTo("/share").empty();
         ++frame)
    {
        RunURLLoadingPass(10);
        Frames(1);
    }
    const std::vector<LoopbackRequest> shares = server.RequestsTo("/share");
    ASSERT_EQ(1u, shares.size());
    EXPECT_NE(std::string::npos, shares[0].body.find(ScreenTexts::ShareMessage));
    EXPECT_NE(std::string::npos, shares[0].body.find(std::string(image.begin(), image.end())))
        << "the share image's bytes, whole";

    // Other page: state 17.
    finger.Tap(
        ScreenCentre(screen->actionButtons->At(3)->GetComponent<OrvixEngine::RectTransform>()));
    Frames(2);
    EXPECT_EQ(17, RaceContext::stateId.Get());
    // The game's state 17 is an end state of its own: it opens the screen again.
    EXPECT_TRUE(screen->isOpen);
    session.Stop();
}
} // namespace ResultsScreenPlayer
