// The continue offer of the game's own bundle (build/Game) in the in-process
// player, frames of 1/30 s of game time, a finger through the shell's touch
// path: a mode-0 race whose energy runs out enters the suspend state (id 6),
// whose screens show the offer 1 s later (its panel drawn in its colour);
// a tap on the pay button without units brings the exchange popup, whose
// close lets the count go on, and with a balance that covers the price it
// continues the race (state 7); without a tap the count ends in state 5
// five seconds after it began.
#include "Scripts/Game/Screens/Offers/ContinueOfferScreen.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ContinueOfferPlayer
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

void Frames(int count)
{
    GameBundleSession::ShellFrames(count);
}

// Both the inventory's balance and the player store's copy.
void SetSecondBalance(std::int32_t amount)
{
    ProgressManager::Instance->inventory->SetBalance(EconomyConstants::CurrencyBId(), amount);
    PlayerStore::Instance->data->secondCurrencyCount = amount;
}

// Boots to the menu, races song 1 in mode 0 and lets the drain empty a
// sliver of energy: the state the race asks for is the data's id 6. Gives
// the offer, or null with a test failure.
ContinueOfferScreen* RaceToEnergyOut(GameBundleSession& session)
{
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, kFramesPerSecond);
    EXPECT_NE(nullptr, flow);
    if (flow == nullptr || !session.StartRace(flow, 1))
        return nullptr;
    EXPECT_EQ(0, RaceContext::mode.Get());
    Frames(15);
    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    EXPECT_NE(nullptr, registry);
    if (registry == nullptr)
        return nullptr;
    auto* screen =
        ScriptAs<ContinueOfferScreen>(registry->Find(ScriptTypeObjectOf<ContinueOfferScreen>()));
    EXPECT_NE(nullptr, screen);
    if (screen == nullptr)
        return nullptr;
    EXPECT_FALSE(screen->isOpen);
    // Held at a sliver until the drain runs (the race's start holds it a
    // while) and empties it.
    for (int frame = 0; frame < kFramesPerSecond * 15 && RaceContext::stateId != 6; ++frame)
    {
        if (RaceContext::energy > 0.001f)
            RaceContext::energy = 0.001f;
        Frames(1);
    }
    EXPECT_EQ(static_cast<int>(GameStateId::EnergyOut), RaceContext::stateId.Get());
    if (RaceContext::stateId != 6)
        return nullptr;
    return screen;
}

// The suspend state shows its screens 1 s after its entry; a frame or two
// more for the game timer's step.
bool WaitForOpen(ContinueOfferScreen* screen)
{
    for (int frame = 0; frame < kFramesPerSecond * 2 && !screen->isOpen; ++frame)
        Frames(1);
    return screen->isOpen;
}

TEST(ContinueOfferPlayer, AnEnergyOutShowsTheOfferAndAPaidContinueReachesStateSeven)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session("");
    ContinueOfferScreen* screen = RaceToEnergyOut(session);
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(WaitForOpen(screen));
    // No ad network here: no ready video, the video element hidden.
    EXPECT_FALSE(screen->videoOfferElement->get_gameObject()->get_activeSelf());
    EXPECT_EQ(ScriptStringToUTF8(ContinueOfferScreen::PriceLine(screen->continuePrice)),
              ScriptStringToUTF8(screen->continuePriceText->get_text()));

    // Half a second later the content is in: the panel drawn in its colour
    // at a point of it clear of the count, the ring and the pay button.
    Frames(kFramesPerSecond / 2);
    OrvixEngine::Transform* panelTransform = screen->countdownFill->get_transform()->get_parent();
    auto* panel = panelTransform->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, panel);
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    panelTransform->GetComponent<OrvixEngine::RectTransform>()->GetWorldCorners(corners);
    const float width = corners->At(2).x - corners->At(0).x;
    const float height = corners->At(2).y - corners->At(0).y;
    const int px = static_cast<int>(corners->At(0).x + width * 0.04f);
    const int py = static_cast<int>(corners->At(0).y + height * 0.08f);
    const Pixel expected = ToPixel(panel->get_color());
    const Pixel seen = ReadPixel(px, py);
    EXPECT_LE(PixelDistance(seen, expected), 9) << "panel " << DescribePixel(expected) << ", seen "
                                                << DescribePixel(seen) << " at " << px << "," << py;

    // No units: the tap brings the exchange popup over the offer and holds
    // the count; the popup's close button lets it go on where it stood.
    SetSecondBalance(0);
    KelvandorTests::ShellFinger finger(kWidth, kHeight, &Frames);
    finger.Tap(ScreenCentre(screen->coinButton->GetComponent<OrvixEngine::RectTransform>()));
    CoinPurchasePopup* exchange = CoinPurchasePopup::instance;
    ASSERT_NE(nullptr, exchange);
    EXPECT_TRUE(screen->countdownTween->m_IsPaused);
    const std::int32_t heldAt = screen->secondsLeft;
    Frames(kFramesPerSecond);
    EXPECT_TRUE(exchange->rootObject->get_activeSelf());
    EXPECT_EQ(heldAt, screen->secondsLeft);
    finger.Tap(ScreenCentre(exchange->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_FALSE(screen->countdownTween->m_IsPaused) << "the exchange's close resumes the count";
    EXPECT_EQ(heldAt, screen->secondsLeft);
    EXPECT_EQ(nullptr, exchange->hiddenCallback);
    // The popup's hide runs out before the next tap.
    Frames(kFramesPerSecond / 2);
    EXPECT_FALSE(exchange->rootObject->get_activeSelf());
    EXPECT_EQ(static_cast<int>(GameStateId::EnergyOut), RaceContext::stateId.Get());

    // A balance that covers the price: the tap buys the continue.
    const auto covering = static_cast<std::int32_t>(screen->continuePrice) + 10;
    SetSecondBalance(covering);
    finger.Tap(ScreenCentre(screen->coinButton->GetComponent<OrvixEngine::RectTransform>()));
    Frames(2);
    EXPECT_EQ(static_cast<int>(GameStateId::Continue), RaceContext::stateId.Get());
    EXPECT_FALSE(screen->isOpen) << "leaving the suspend state closed the offer";
    EXPECT_EQ(1, RaceContext::raceController->continueCount);
    EXPECT_EQ(covering - static_cast<std::int32_t>(screen->continuePrice),
              ProgressManager::Instance->inventory->GetBalance(EconomyConstants::CurrencyBId()));
    session.Stop();
}

TEST(ContinueOfferPlayer, WithoutATapTheCountEndsInStateFiveFiveSecondsAfterTheOfferOpened)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session("");
    ContinueOfferScreen* screen = RaceToEnergyOut(session);
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(WaitForOpen(screen));
    const float openedAt = OrvixEngine::Time::get_time();
    EXPECT_EQ(ScriptStringToUTF8(ContinueOfferScreen::CountLine(5)),
              ScriptStringToUTF8(screen->countText->get_text()));
    for (int frame = 0; frame < kFramesPerSecond * 8 && RaceContext::stateId == 6; ++frame)
        Frames(1);
    ASSERT_EQ(static_cast<int>(GameStateId::Screen5), RaceContext::stateId.Get());
    const float counted = OrvixEngine::Time::get_time() - openedAt;
    EXPECT_NEAR(5.0f, counted, 2.5f / kFramesPerSecond) << "game time of the count";
    EXPECT_EQ(ScriptStringToUTF8(ContinueOfferScreen::CountLine(0)),
              ScriptStringToUTF8(screen->countText->get_text()));
    EXPECT_FALSE(screen->isOpen);
    session.Stop();
}
} // namespace ContinueOfferPlayer
