// The racer item menu of the game's own bundle (build/Game) in the in-process
// player, frames of 1/30 s of game time, fingers through the shell's touch
// path at the buttons' screen rectangles: a tap on the select button of the
// owned racer shows the colour popup's window within 0.5 s; a tap on another
// owned swatch writes the chosen upgrade into the saved progress text, 0.6 s
// later the racer's paint material holds that paint's texture and when the
// shine is back the racer's middle on screen has the paint's colour; a drag
// from right to left over the 3D row steps the carousel to the next item,
// which the panel then names, and one that starts over a button does not.
#include "Scripts/Game/Screens/ColourSelectionPopup.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace ItemMenuPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;
using KelvandorTests::DescribePixel;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ScreenCentre;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void Frames(int count)
{
    GameBundleSession::ShellFrames(count);
}

class ItemMenuPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        m_Session = std::make_unique<GameBundleSession>("");
        m_Flow = m_Session->BootToMenu(kWidth, kHeight, 30);
        ASSERT_NE(nullptr, m_Flow);
        // The menu's screens half a second after its entry, the panel's
        // show sequence half a second more.
        Frames(45);
        auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
        ASSERT_NE(nullptr, registry);
        m_Panel = ScriptAs<ItemProgressPanel>(registry->Find(ScriptTypeObjectOf<ItemProgressPanel>()));
        m_Popup = ScriptAs<ColourSelectionPopup>(registry->Find(ScriptTypeObjectOf<ColourSelectionPopup>()));
        ASSERT_NE(nullptr, m_Panel);
        ASSERT_NE(nullptr, m_Popup);
        m_Carousel = ItemCarousel::instance;
        ASSERT_NE(nullptr, m_Carousel);
        ASSERT_EQ(1, RaceContext::stateId.Get()) << "the main menu";
        ASSERT_TRUE(m_Panel->isOpen);
    }
    void TearDown() override
    {
        if (m_Session != nullptr)
            m_Session->Stop();
    }

    OrvixEngine::Vector3 SelectButton()
    {
        return ScreenCentre(m_Panel->selectControl->button->GetComponent<OrvixEngine::RectTransform>());
    }

    std::unique_ptr<GameBundleSession> m_Session;
    GameFlow* m_Flow = nullptr;
    ItemProgressPanel* m_Panel = nullptr;
    ColourSelectionPopup* m_Popup = nullptr;
    ItemCarousel* m_Carousel = nullptr;
    KelvandorTests::ShellFinger m_Finger{kWidth, kHeight, &Frames};
};

TEST_F(ItemMenuPlayerTest, TheSelectButtonOpensTheColourPopupAndAnOwnedSwatchIsSavedAsTheRacersPaint)
{
    ProgressManager* progress = ProgressManager::Instance;
    ASSERT_NE(nullptr, progress);
    RacerRecord* record = progress->data->racers->get_Item(progress->selectedRacer);
    ASSERT_TRUE(record->owned) << "the first racer is the player's";
    ASSERT_EQ(6, record->upgrades->get_Count());
    // A second paint the player owns, as after buying it.
    record->upgrades->get_Item(2)->owned = true;

    OrvixEngine::RectTransform* window = m_Popup->frame->window;
    const Pixel windowColour = ToPixel(window->get_gameObject()->GetComponent<OrvixEngine::UI::Graphic>()->get_color());
    // A point of the window clear of the swatches and the close button: its
    // top edge, left of the middle.
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    window->GetWorldCorners(corners);
    const int wx = static_cast<int>((corners->At(0).x * 3.0f + corners->At(2).x) / 4.0f);
    const int wy = static_cast<int>(corners->At(2).y - 4.0f);
    const Pixel before = ReadPixel(wx, wy);
    EXPECT_GT(PixelDistance(before, windowColour), 30) << "no window yet: " << DescribePixel(before);

    m_Finger.Tap(SelectButton());
    bool shown = false;
    Pixel seen{};
    // 0.5 s of frames after the tap.
    for (int frame = 0; frame < 15 && !shown; ++frame)
    {
        seen = ReadPixel(wx, wy);
        shown = PixelDistance(seen, windowColour) <= 9;
        if (!shown)
            Frames(1);
    }
    EXPECT_TRUE(shown) << "window colour " << DescribePixel(windowColour) << ", seen " << DescribePixel(seen);
    EXPECT_TRUE(window->get_gameObject()->get_activeInHierarchy());

    // The swatches fly out (0.75 s at 3x for the last); then the owned
    // paint 2 is tapped.
    Frames(30);
    ColourSwatch* swatch = m_Popup->swatches->At(2);
    EXPECT_FALSE(swatch->lockMark->get_activeSelf()) << "owned";
    const std::string savedBefore =
        ScriptStringToUTF8(OrvixEngine::PlayerPrefs::GetString(ProgressManager::ProgressStoreKey()));
    m_Finger.Tap(ScreenCentre(swatch->swatch->get_rectTransform()));
    EXPECT_TRUE(record->upgrades->get_Item(2)->selected);
    EXPECT_FALSE(record->upgrades->get_Item(0)->selected);
    EXPECT_TRUE(swatch->selectionMark->get_activeSelf());
    const std::string savedAfter =
        ScriptStringToUTF8(OrvixEngine::PlayerPrefs::GetString(ProgressManager::ProgressStoreKey()));
    EXPECT_NE(savedBefore, savedAfter);
    // The saved text reads back with paint 2 selected.
    ProgressData* saved = GameJson::DeserializeObject<ProgressData>(ScriptStringNew(savedAfter.c_str()));
    ASSERT_NE(nullptr, saved);
    RacerRecord* savedRecord = saved->racers->get_Item(progress->selectedRacer);
    EXPECT_TRUE(savedRecord->upgrades->get_Item(2)->selected);
    EXPECT_EQ(2, m_Carousel->variantIndex) << "the carousel paints the chosen variant";

    // The close button takes the window away at once, the backdrop and the
    // swatches within 0.4 s.
    m_Finger.Tap(ScreenCentre(m_Popup->frame->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_FALSE(window->get_gameObject()->get_activeSelf());

    // The racer in the middle takes paint 2 at the bottom of the shine's dip,
    // 0.6 s after the tap.
    OrvixEngine::GameObject* item = m_Carousel->items->get_Item(m_Carousel->currentIndex);
    OrvixEngine::Material* material = ItemCarousel::FindMaterial(item, ItemCarousel::HighlightMaterialName());
    ASSERT_NE(nullptr, material) << "a real item";
    OrvixEngine::Texture* first = material->GetTexture(ItemCarousel::SwapTextureProperty());
    Camera* camera = KelvandorTests::SceneCamera();
    ASSERT_NE(nullptr, camera);
    // Where the camera draws the middle of the item's nearest face.
    const auto itemMiddle = [&]() -> Pixel
    {
        Vector3f screen;
        const bool found = KelvandorTests::NearestFaceMiddle(*camera, item->get_transform(),
                                                             KelvandorTests::kItemBodyHalfSize, screen);
        const int x = static_cast<int>(std::lround(screen.x));
        const int y = static_cast<int>(std::lround(screen.y));
        const bool inView = found && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
        EXPECT_TRUE(inView) << x << "," << y;
        return inView ? ReadPixel(x, y) : Pixel{-100, -100, -100};
    };
    // Two frames of taps so far; 0.5 s is 15 frames.
    Frames(13);
    EXPECT_EQ(first, material->GetTexture(ItemCarousel::SwapTextureProperty())) << "not yet at 0.5 s";
    const Pixel early = itemMiddle();
    Frames(5);
    auto* painted = ScriptAs<OrvixEngine::Texture2D>(material->GetTexture(ItemCarousel::SwapTextureProperty()));
    ASSERT_NE(nullptr, painted);
    EXPECT_NE(first, painted) << "in at 0.6 s";
    EXPECT_EQ(ScriptStringToUTF8(ContentKeys::TextureBundleKey.Get()) + "3", ScriptStringToUTF8(painted->get_name()));
    // The shine comes back by 1.2 s: the item's middle in the paint's colour
    // (the closest of ten frames: the menu's particles drift past it).
    Frames(20);
    const Pixel paintColour = ToPixel(painted->GetPixel(painted->get_width() / 2, painted->get_height() / 2));
    Pixel late = itemMiddle();
    for (int frame = 0; frame < 10; ++frame)
    {
        Frames(1);
        const Pixel seenNow = itemMiddle();
        if (PixelDistance(seenNow, paintColour) < PixelDistance(late, paintColour))
            late = seenNow;
    }
    EXPECT_LE(PixelDistance(late, paintColour), 36)
        << "paint " << DescribePixel(paintColour) << ", at 0.5 s " << DescribePixel(early) << ", at 1.2 s " << DescribePixel(late);
    EXPECT_GT(PixelDistance(early, paintColour), 60) << "at 0.5 s " << DescribePixel(early);
    if (auto* firstPaint = ScriptAs<OrvixEngine::Texture2D>(first))
    {
        const Pixel was = ToPixel(firstPaint->GetPixel(firstPaint->get_width() / 2, firstPaint->get_height() / 2));
        const Pixel paint = ToPixel(painted->GetPixel(painted->get_width() / 2, painted->get_height() / 2));
        EXPECT_GT(PixelDistance(was, paint), 60) << "paint 0 " << DescribePixel(was) << ", paint 2 " << DescribePixel(paint);
    }
}

TEST_F(ItemMenuPlayerTest, ADragFromRightToLeftOverTheRowStepsToTheNextItem)
{
    ASSERT_GE(m_Carousel->itemCount, 2);
    const std::int32_t first = m_Carousel->currentIndex;
    ASSERT_LT(first + 1, m_Carousel->itemCount);

    // A drag that starts on the select button is the button's.
    const OrvixEngine::Vector3 button = SelectButton();
    m_Finger.Drag(button.x + 40.0f, button.y, button.x - 100.0f, button.y, 6);
    Frames(20);
    EXPECT_EQ(first, m_Carousel->currentIndex) << "a touch over a button does not step";

    m_Finger.Drag(kWidth * 0.8f, kHeight * 0.55f, kWidth * 0.2f, kHeight * 0.55f, 6);
    EXPECT_EQ(first + 1, m_Carousel->currentIndex);
    // The scroll's 0.5 s: the next item stands in the middle of the row and
    // the panel names it (0.1 s after the shop's answer).
    Frames(16);
    EXPECT_FLOAT_EQ(-m_Carousel->spacing * static_cast<float>(first + 1),
                    m_Carousel->container->get_localPosition().x);
    EXPECT_NEAR(0.0f, m_Carousel->items->get_Item(first + 1)->get_transform()->get_localPosition().z, 1e-4f);
    RacerItem* next = BootLoader::instance->dataTable3->racers->get_Item(first + 1);
    EXPECT_EQ(ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(next->name->ToUpperInvariant())),
              ScriptStringToUTF8(m_Panel->itemNameLabel->get_text()));
}
} // namespace ItemMenuPlayer
