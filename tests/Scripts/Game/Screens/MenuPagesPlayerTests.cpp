// The main menu's panels of the game's own bundle (build/Game) in the
// in-process player, frames of 1/30 s of game time, fingers through the
// shell's touch path at the buttons' screen rectangles: the currency bar's
// background at its place 0.6 s after the bar opens; a tap on the settings
// button shows the settings popup (its window's colour at its centre, the
// stored switches and the content version on it), a tap on its sound switch
// mutes every game audio source and saves soundOn, a second one unmutes,
// and its close button hides it again, with nothing reported; a tap on the second mode tab starts a
// race of the menu's song (state 2, the race music playing); back in the
// menu, the first tab leads to the mode-1 menu (state 11) with the song
// carousel, a right-to-left drag steps it to track 2 (the details show its
// title) and the second tab races track 2.
#include "Scripts/Game/Screens/CurrencyBar.h"
#include "Scripts/Game/Screens/Menu/SettingsPopup.h"
#include "Scripts/Game/Screens/MenuButtonPanels.h"
#include "Scripts/Game/Screens/ModeTabsPanel.h"
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace MenuPagesPlayer
{
using namespace Kelvandor;
using KelvandorTests::DescribePixel;
using KelvandorTests::GameBundleSession;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ScreenCentre;
using KelvandorTests::ShellFinger;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void Frames(int count)
{
    GameBundleSession::ShellFrames(count);
}

// Frames until `done` holds, at most `limit`; whether it held.
template <class F> bool FramesUntil(F done, int limit)
{
    for (int i = 0; i < limit && !done(); ++i)
        Frames(1);
    return done();
}

template <class T> T* Panel(SceneObjectRegistry* registry)
{
    return ScriptAs<T>(registry->Find(ScriptTypeObjectOf<T>()));
}

OrvixEngine::Vector3 TabCentre(ModeTabsPanel* tabs, int index)
{
    return ScreenCentre(
        tabs->entries->At(index)->button->GetComponent<OrvixEngine::RectTransform>());
}

TEST(MenuPagesPlayer, TheMainMenuShowsItsBarAndItsTabsLeadIntoARaceAndTheModeOneMenusTrackRace)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session("");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ASSERT_EQ(1, RaceContext::stateId.Get()) << "the main menu";
    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    ASSERT_NE(nullptr, registry);
    auto* bar = Panel<CurrencyBar>(registry);
    auto* tabs = Panel<ModeTabsPanel>(registry);
    auto* settings = Panel<SettingsButtonPanel>(registry);
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, tabs);
    ASSERT_NE(nullptr, settings);
    EXPECT_TRUE(tabs->isOpen) << "the overlay opens with the menu";

    // The bar opens with the menu's other screens half a second in; 0.6 s
    // later its background stands at its place under the top edge.
    ASSERT_TRUE(FramesUntil([&] { return bar->isOpen; }, 30));
    Frames(19);
    auto* background = bar->barObject->GetComponent<OrvixEngine::UI::Graphic>();
    const Pixel colour = ToPixel(background->get_color());
    auto* barRect = bar->barObject->GetComponent<OrvixEngine::RectTransform>();
    EXPECT_EQ(0.0f, barRect->get_anchoredPosition().y) << "slid in";
    const OrvixEngine::Vector3 centre = ScreenCentre(barRect);
    EXPECT_GT(centre.y, kHeight * 0.85f) << "under the top edge";
    const Pixel seen = ReadPixel(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_LE(PixelDistance(seen, colour), 9)
        << "bar " << DescribePixel(colour) << ", seen " << DescribePixel(seen);

    // The settings tap shows popup 6 over the menu, its switches on the
    // stored settings; its close button hides it and the menu stays.
    ShellFinger finger(kWidth, kHeight, &Frames);
    {
        OrvixEngine::UI::Button* button = settings->buttonSet->settingsButton;
        ASSERT_TRUE(button->get_gameObject()->get_activeInHierarchy());
        SettingsPopup* popup = SettingsPopup::instance;
        ASSERT_NE(nullptr, popup);
        EXPECT_TRUE(popup->isOpen) << "the main menu opens it";
        EXPECT_TRUE(popup->settingsApplied);
        ReportCapture capture;
        finger.Tap(ScreenCentre(button->GetComponent<OrvixEngine::RectTransform>()));
        ASSERT_TRUE(FramesUntil([&] { return popup->contentObject->get_activeSelf(); }, 30));
        Frames(20);
        auto* window = popup->content->get_transform()
                           ->get_parent()
                           ->GetComponent<OrvixEngine::RectTransform>();
        const Pixel windowColour =
            ToPixel(window->GetComponent<OrvixEngine::UI::Graphic>()->get_color());
        const OrvixEngine::Vector3 middle = ScreenCentre(window);
        const Pixel seenWindow = ReadPixel(static_cast<int>(middle.x), static_cast<int>(middle.y));
        EXPECT_LE(PixelDistance(seenWindow, windowColour), 9)
            << "window " << DescribePixel(windowColour) << ", seen " << DescribePixel(seenWindow);
        PlayerRecord* record = PlayerStore::Instance->data;
        EXPECT_EQ(record->soundOn, popup->soundToggle->get_isOn());
        EXPECT_EQ(!record->controlSetting, popup->swipeToggle->get_isOn());
        const std::string version = ScriptStringToUTF8(popup->versionLabel->get_text());
        EXPECT_EQ(std::string(ScreenTexts::VersionPrefix) +
                      ScriptStringToUTF8(BootLoader::instance->dataTable3->contentVersion),
                  version);
        EXPECT_GT(version.size(), std::string(ScreenTexts::VersionPrefix).size());

        // A tap on the sound switch silences the game and saves it; a second
        // one brings the sound back.
        ASSERT_TRUE(record->soundOn);
        GameAudio* audio = GameAudio::instance;
        ASSERT_NE(nullptr, audio);
        const OrvixEngine::Vector3 soundSwitch =
            ScreenCentre(popup->soundToggle->GetComponent<OrvixEngine::RectTransform>());
        finger.Tap(soundSwitch);
        EXPECT_FALSE(popup->soundToggle->get_isOn());
        EXPECT_FALSE(record->soundOn);
        EXPECT_NE(std::string::npos,
                  ScriptStringToUTF8(PlayerStore::ReadText()).find("\"soundOn\":false"));
        for (std::int32_t i = 0; i < audio->allSources->Length(); ++i)
        {
            EXPECT_TRUE(NativeFromScriptingWrapperChecked<::AudioSource>(audio->allSources->At(i))
                            ->GetMute())
                << i;
        }
        Frames(12);
        finger.Tap(soundSwitch);
        EXPECT_TRUE(record->soundOn);
        EXPECT_FALSE(
            NativeFromScriptingWrapperChecked<::AudioSource>(audio->allSources->At(0))->GetMute());
        Frames(12);

        finger.Tap(ScreenCentre(popup->closeButton->GetComponent<OrvixEngine::RectTransform>()));
        EXPECT_TRUE(FramesUntil([&] { return !popup->rootObject->get_activeSelf(); }, 30));
        EXPECT_EQ(1, RaceContext::stateId.Get());
        for (const std::string& message : capture.Messages())
        {
            EXPECT_EQ(std::string::npos, message.find("xception")) << message;
            EXPECT_EQ(std::string::npos, message.find("rror")) << message;
        }
    }

    // The tabs slid in (1 s); the second starts a race of the menu's song.
    ASSERT_TRUE(tabs->entries->At(1)->button->get_interactable()) << "the shown racer is owned";
    finger.Tap(TabCentre(tabs, 1));
    ASSERT_TRUE(FramesUntil([] { return RaceContext::stateId.Get() == 2; }, 30));
    GameAudio* audio = flow->musicSource;
    ASSERT_NE(nullptr, audio);
    EXPECT_TRUE(FramesUntil([&] { return audio->raceMusicSource->get_isPlaying(); }, 90))
        << "the race music";

    // Back in the menu with mode 1's first two tracks unlocked, the first
    // tab takes the player to the mode-1 menu.
    SaveStore::Instance->GetRecord(1, 1)->unlocked = true;
    SaveStore::Instance->GetRecord(1, 2)->unlocked = true;
    flow->SwitchToState(1);
    Frames(45);
    ASSERT_TRUE(tabs->entries->At(0)->button->get_interactable());
    finger.Tap(TabCentre(tabs, 0));
    ASSERT_TRUE(FramesUntil([] { return RaceContext::stateId.Get() == 11; }, 10));

    // The song carousel's show; a drag from right to left steps it to track
    // 2, whose title the details then show.
    SongCarouselScreen* carousel = SongCarouselScreen::instance;
    ASSERT_NE(nullptr, carousel);
    Frames(30);
    ASSERT_TRUE(carousel->isOpen);
    ASSERT_EQ(0, carousel->currentIndex);
    ASSERT_GE(carousel->itemCount, 2);
    finger.Drag(kWidth * 0.8f, kHeight * 0.55f, kWidth * 0.2f, kHeight * 0.55f, 6);
    EXPECT_EQ(1, carousel->currentIndex);
    Frames(20);
    auto* details = ScriptAs<TrackDetailPanel>(carousel->detailPanel);
    ASSERT_NE(nullptr, details);
    TrackItem* track = BootLoader::instance->dataTable3->tracks->get_Item(1);
    const std::string title =
        ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(track->title->ToLowerInvariant()));
    EXPECT_EQ(0u, ScriptStringToUTF8(details->trackTitleText->get_text()).find(title))
        << "track 2's title";

    // In mode 1 the second tab races the focused track (a playable one).
    EXPECT_EQ(1, RaceContext::mode.Get());
    ASSERT_TRUE(tabs->entries->At(1)->button->get_interactable());
    finger.Tap(TabCentre(tabs, 1));
    EXPECT_TRUE(FramesUntil([] { return RaceContext::stateId.Get() == 2; }, 300));
    EXPECT_EQ(2, RaceContext::songId.Get()) << "track 2's race";
    session.Stop();
}
} // namespace MenuPagesPlayer
