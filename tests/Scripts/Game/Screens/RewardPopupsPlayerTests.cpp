// The reward popups on the game's own bundle (build/Game) in the in-process
// player, frames of 1/30 s: popups 3, 10 and 15 shown in turn through the
// dispatcher over the main menu draw their panels (a pixel inside the panel,
// clear of its texts and buttons, has the panel's colour 1 s after the show)
// with the line of their key, and are gone again after their hide (popup 10
// by its own 3 s timer).
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"
#include "Scripts/Game/Screens/Results/CurrencyRewardPopup.h"
#include "Scripts/Game/Screens/Results/RewardLine.h"
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace RewardPopupsPlayer
{
using namespace Kelvandor;
using KelvandorTests::DescribePixel;
using KelvandorTests::GameBundleSession;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void Frames(int count)
{
    GameBundleSession::ShellFrames(count);
}

// The popup's "Panel" under its content, as the game scene lays it out.
OrvixEngine::Transform* PanelOf(ScreenBase* popup)
{
    return popup->contentObject->get_transform()->Find(ORVIX_STR("Panel"));
}

// A point a few pixels in from the panel's bottom-left corner (the lines,
// amounts and buttons sit nearer its middle); the overlay canvas's world
// units are screen pixels from the bottom left.
void PanelCorner(OrvixEngine::Transform* panel, int& x, int& y)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    ScriptCast<OrvixEngine::RectTransform>(panel)->GetWorldCorners(corners);
    x = static_cast<int>(std::lround(corners->At(0).x)) + 6;
    y = static_cast<int>(std::lround(corners->At(0).y)) + 6;
}

TEST(RewardPopupsPlayer, PopupsThreeTenAndFifteenDrawTheirPanelsOverTheMenuAndGoAgain)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session("");
    ASSERT_NE(nullptr, session.BootToMenu(kWidth, kHeight, 30));
    Frames(45);
    ASSERT_EQ(1, RaceContext::stateId.Get()) << "the main menu";

    struct Shown
    {
        const char* name;
        ScreenBase* popup;
        ScreenBase* (*show)();
        void (*hide)(ScreenBase*);
    };
    const Shown popups[] = {
        {"popup 3", CurrencyRewardPopup::instance,
         []
         {
             return PopupDispatcher::Show(PopupType::CurrencyReward,
                                          EconomyConstants::CurrencyBId(), nullptr, 40, nullptr,
                                          false);
         },
         [](ScreenBase* popup) { popup->Hide(true, 2.0f); }},
        {"popup 10", RewardReceivedPopup::instance,
         []
         {
             return PopupDispatcher::ShowResultPopup(PopupType::RewardReceived,
                                                     ScriptStringNew(RewardBothText), 25, 3);
         },
         nullptr},
        {"popup 15", BonusRewardPopup::instance,
         []
         {
             return PopupDispatcher::ShowResultPopup(PopupType::BonusReward,
                                                     EconomyConstants::CurrencyAId(), 25, 0);
         },
         [](ScreenBase*) { PopupDispatcher::Hide(PopupType::BonusReward); }},
    };
    for (const Shown& shown : popups)
    {
        SCOPED_TRACE(shown.name);
        ASSERT_NE(nullptr, shown.popup);
        OrvixEngine::Transform* panel = PanelOf(shown.popup);
        ASSERT_NE(nullptr, panel);
        const Pixel colour = ToPixel(panel->GetComponent<OrvixEngine::UI::Graphic>()->get_color());
        int x = 0;
        int y = 0;
        PanelCorner(panel, x, y);

        const Pixel before = ReadPixel(x, y);
        EXPECT_EQ(shown.popup, shown.show());
        Frames(30);
        const Pixel drawn = ReadPixel(x, y);
        EXPECT_LE(PixelDistance(drawn, colour), 24)
            << DescribePixel(drawn) << " for " << DescribePixel(colour);

        if (shown.hide != nullptr)
            shown.hide(shown.popup);
        else
            Frames(75); // popup 10's own hide, 3 s after its show
        Frames(30);
        const Pixel after = ReadPixel(x, y);
        EXPECT_LE(PixelDistance(after, before), 24)
            << DescribePixel(after) << " was " << DescribePixel(before);
        EXPECT_FALSE(shown.popup->rootObject->get_activeSelf());
    }
    // Popup 10's timer cleared its current popup; the both line was its.
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardReceived));
    EXPECT_EQ(RewardLine::kBoth, RewardReceivedPopup::instance->shownLine);
    session.Stop();
}
} // namespace RewardPopupsPlayer
