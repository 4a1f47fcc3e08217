// The popups between races on the game's own bundle (build/Game) in the
// in-process player, frames of 1/30 s: each popup shown through the
// dispatcher in the main menu draws its panel (a pixel inside it has the
// panel's colour 1 s after the show) and is gone again after the
// dispatcher's hide. One player start for all of them, shown in turn.
#include "Scripts/Game/Screens/Popups/LevelUnlockPopup.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace GamePopupsPlayer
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
constexpr int kFramesPerSecond = 30;

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        PlayerFrameStep();
        GameBundleSession::LoopFrame();
    }
}

// A point of the graphic's rectangle on the overlay canvas (world units are
// screen pixels from the bottom left), `inset` pixels in from its bottom
// left corner: clear of the texts and buttons laid out inside it.
void InsetCorner(OrvixEngine::UI::Graphic* graphic, int inset, int& x, int& y)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    graphic->GetComponent<OrvixEngine::RectTransform>()->GetWorldCorners(corners);
    x = static_cast<int>(corners->At(0).x) + inset;
    y = static_cast<int>(corners->At(0).y) + inset;
}

class GamePopupsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        m_Session = std::make_unique<GameBundleSession>("");
        m_Flow = m_Session->BootToMenu(kWidth, kHeight, kFramesPerSecond);
        ASSERT_NE(nullptr, m_Flow);
        // The menu's screens half a second after its entry, their show
        // sequences half a second more.
        Frames(45);
        ASSERT_EQ(1, RaceContext::stateId.Get()) << "the main menu";
    }
    void TearDown() override
    {
        if (m_Session != nullptr)
            m_Session->Stop();
    }

    // Shows the popup through `show`, reads the panel's pixel 1 s later,
    // hides the type through the dispatcher and reads it again 1 s after.
    template <class Show>
    void ExpectDrawnThenGone(const char* name, PopupType type, OrvixEngine::UI::Graphic* panel,
                             Show show)
    {
        ASSERT_NE(nullptr, panel) << name;
        const Pixel colour = ToPixel(panel->get_color());
        int x = 0;
        int y = 0;
        InsetCorner(panel, 3, x, y);
        const Pixel before = ReadPixel(x, y);
        EXPECT_GT(PixelDistance(before, colour), 30)
            << name << " before the show: " << DescribePixel(before);
        ScreenBase* popup = show();
        ASSERT_NE(nullptr, popup) << name;
        EXPECT_EQ(popup, PopupDispatcher::CurrentPopup(type)) << name;
        Frames(kFramesPerSecond);
        const Pixel shown = ReadPixel(x, y);
        EXPECT_LE(PixelDistance(shown, colour), 9)
            << name << " at " << x << "," << y << ": panel " << DescribePixel(colour) << ", seen "
            << DescribePixel(shown);
        PopupDispatcher::Hide(type);
        Frames(kFramesPerSecond);
        EXPECT_FALSE(popup->rootObject->get_activeSelf()) << name;
        const Pixel gone = ReadPixel(x, y);
        EXPECT_GT(PixelDistance(gone, colour), 30) << name << " after the hide: " << DescribePixel(gone);
    }

    std::unique_ptr<GameBundleSession> m_Session;
    GameFlow* m_Flow = nullptr;
};

TEST_F(GamePopupsPlayerTest, EachPopupShownThroughTheDispatcherDrawsItsPanelAndIsGoneAfterItsHide)
{
    // Popup 11: the top band of the offer, over the racer on the preview
    // camera; the hide gives the camera back 0.8 s later.
    LevelUnlockPopup* unlock = LevelUnlockPopup::instance;
    ASSERT_NE(nullptr, unlock);
    ExpectDrawnThenGone("popup 11", PopupType::LevelUnlock,
                        unlock->currentTrackName->get_transform()
                            ->get_parent()
                            ->GetComponent<OrvixEngine::UI::Graphic>(),
                        [] { return PopupDispatcher::Show(PopupType::LevelUnlock); });
    ItemCarousel* carousel = ItemCarousel::instance;
    ASSERT_NE(nullptr, carousel);
    EXPECT_FALSE(carousel->itemCamera->get_gameObject()->get_activeSelf());
}
} // namespace GamePopupsPlayer
