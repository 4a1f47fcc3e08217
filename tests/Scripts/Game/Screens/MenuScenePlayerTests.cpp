// The menu test scene (Fixtures/menu-scene.json: a camera, the canvas with
// the item and progress panel and the colour popup, an event system with
// the touch module, the stores, the progress manager and the carousel) over
// the fixture tables (three racers, six paints, three racer entries) in the
// in-process player, 320 x 240, frames of 1/30 s: the popup's swatches in
// the palette's colours with the lock on every paint not owned, a locked
// paint tapped without the coins buys nothing; the panel names the selected
// racer.
#include "Scripts/Game/Screens/ColourSelectionPopup.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace MenuScenePlayer
{
using namespace Kelvandor;
using KelvandorTests::DescribePixel;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The shell's loop: the frame's touches folded and published, then the
// frame.
void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        PlayerFrameStep();
        PlayerRunFrame();
    }
}

System::String* FixtureText(const char* name)
{
    std::ifstream file(std::string(ORVIX_MENU_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return ScriptStringNew(text.str().c_str());
}

using KelvandorTests::ScreenCentre;

// A finger on this test's screen and loop.
class Finger : public KelvandorTests::ShellFinger
{
public:
    Finger() : ShellFinger(kWidth, kHeight, &Frames) {}
};

TEST(MenuScenePlayer, TheSwatchesShowThePaletteWithLocksAndALockedPaintStaysUnbought)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InProcessPlayer::Start(ORVIX_MENU_SCENE_BUNDLE, kWidth, kHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    Frames(2);

    // What the boot gives the menu: the fixture tables, then its end.
    auto* bootHolder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Boot"));
    bootHolder->SetActive(false);
    BootLoader::instance = bootHolder->AddComponent<BootLoader>();
    BootLoader::instance->dataTable3 = GameJson::DeserializeObject<ShopCatalogue>(FixtureText("menu-shop.json"));
    BootLoader::instance->dataTable2 = GameJson::DeserializeObject<RaceTuningTable>(FixtureText("menu-race-tuning.json"));
    ASSERT_NE(nullptr, BootLoader::instance->dataTable3);
    ASSERT_NE(nullptr, BootLoader::instance->dataTable2);
    auto* controller = KelvandorTests::FindBehaviour<RaceController>("RaceController");
    ASSERT_NE(nullptr, controller);
    controller->racerEntries = BootLoader::instance->dataTable2->racers->racerEntries;
    RaceContext::raceController = controller;
    auto* progress = KelvandorTests::FindBehaviour<ProgressManager>("Progress");
    ASSERT_NE(nullptr, progress);
    ProgressManager::Instance = progress;
    // The stores' share of the boot's end: their records of the catalogue.
    progress->Load();
    progress->SyncWithCatalogue();
    RacerLevelStore* levels = RacerLevelStore::Instance;
    ASSERT_NE(nullptr, levels);
    levels->Load();
    levels->SyncWithCatalogue();
    ASSERT_EQ(3, progress->data->racers->get_Count());

    // The menu: its panels open and the row built around the selected racer.
    RaceContext::inMenu = true;
    RaceContext::stateId = 1;
    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    ASSERT_NE(nullptr, registry);
    auto* panel = ScriptAs<ItemProgressPanel>(registry->Find(ScriptTypeObjectOf<ItemProgressPanel>()));
    auto* popup = ScriptAs<ColourSelectionPopup>(registry->Find(ScriptTypeObjectOf<ColourSelectionPopup>()));
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, popup);
    ItemCarousel* carousel = ItemCarousel::instance;
    ASSERT_NE(nullptr, carousel);
    panel->Open();
    popup->Open();
    carousel->Build(true);
    Frames(30);
    ASSERT_EQ(3, carousel->items->get_Count());
    EXPECT_EQ(0, carousel->currentIndex);
    const std::string firstName =
        ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(ScriptStringNew("COMET")));
    EXPECT_EQ(firstName, ScriptStringToUTF8(panel->itemNameLabel->get_text()));

    // The select button of the owned first racer: the swatches fly out in
    // the palette's colours, paint 0 owned and selected, the rest locked.
    Finger finger;
    finger.Tap(ScreenCentre(panel->selectControl->button->GetComponent<OrvixEngine::RectTransform>()));
    Frames(30);
    ASSERT_TRUE(popup->frame->window->get_gameObject()->get_activeSelf());
    RecordList<System::String*>* palette = BootLoader::instance->dataTable3->palette;
    ASSERT_EQ(6, popup->swatches->Length());
    for (std::int32_t i = 0; i < 6; ++i)
    {
        ColourSwatch* swatch = popup->swatches->At(i);
        const Pixel colour = ToPixel(ScriptUtility::HexToColor(palette->get_Item(i)));
        const OrvixEngine::Vector3 at = ScreenCentre(swatch->swatch->get_rectTransform());
        // Above the lock mark, which covers the swatch's middle.
        const Pixel seen = ReadPixel(static_cast<int>(at.x), static_cast<int>(at.y) + 14);
        EXPECT_LE(PixelDistance(seen, colour), 9) << "swatch " << i << ": " << DescribePixel(seen) << ", palette "
                                             << DescribePixel(colour);
        EXPECT_EQ(i != 0, swatch->lockMark->get_activeSelf()) << i;
        EXPECT_EQ(i == 0, swatch->selectionMark->get_activeSelf()) << i;
    }

    // A locked paint without the coins: nothing is bought, nothing selected.
    RacerRecord* record = progress->data->racers->get_Item(0);
    finger.Tap(ScreenCentre(popup->swatches->At(3)->swatch->get_rectTransform()));
    Frames(2);
    EXPECT_FALSE(record->upgrades->get_Item(3)->owned);
    EXPECT_TRUE(record->upgrades->get_Item(0)->selected);
    EXPECT_TRUE(popup->swatches->At(3)->lockMark->get_activeSelf());

    // The close button: the window off at once.
    finger.Tap(ScreenCentre(popup->frame->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_FALSE(popup->frame->window->get_gameObject()->get_activeSelf());

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
    unsetenv("SDL_AUDIODRIVER");
}
} // namespace MenuScenePlayer
