// The popups between races on the game's own bundle (build/Game) in the
// in-process player, frames of 1/30 s: each of the level unlock (11), rank-up
// (4), track record (8), notice (9) and reward message (12) popups shown
// through the dispatcher in the main menu draws its panel (a pixel inside it has the panel's colour
// 1 s after the show) and is gone again after the dispatcher's hide; the
// item panel's offer button opens popup 11 through the shell's touch path
// and its unlock button buys the next level with the game's own unlock item;
// a tap on the message popup's dismiss button hides it; popups 2 and 13 draw
// and go the same way, a tap on popup 2's buy button buys the game's exchange
// pack with coins; popup 0's list springs back up from its low start inside
// its scroll view while the race input is off, and a tap on its close button
// gives the input back; the opening logos' group covers the menu a few
// frames after a start with 0.05 s.
// One player start for all of them, shown in turn; another for the
// collection (7), which the menu's collection button opens through the
// shell's touch path over the grids the boot's content pools filled.
#include "Scripts/Game/Screens/Popups/LevelUnlockPopup.h"

#include "Scripts/Game/Screens/ItemProgressPanel.h"
#include "Scripts/Game/Screens/Menu/CollectionButtonPanel.h"
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"
#include "Scripts/Game/Screens/Menu/IntroPanel.h"
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"
#include "Scripts/Game/Screens/Offers/GiftPopup.h"
#include "Scripts/Game/Screens/Offers/VideoRewardPopup.h"
#include "Scripts/Game/Screens/Popups/NoticePopup.h"
#include "Scripts/Game/Screens/Popups/RankUpPopup.h"
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"
#include "Scripts/Game/Screens/Popups/TrackRecordPopup.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"
#include "tests/Scripts/Game/Support/ShellFinger.h"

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
    GameBundleSession::ShellFrames(count);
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

// The popup's panel: the largest opaque plain image of its content (the
// backdrop sits outside the content and is see-through).
OrvixEngine::UI::Image* PanelOf(ScreenBase* popup)
{
    OrvixEngine::UI::Image* largest = nullptr;
    float largestArea = 0.0f;
    ScriptArray<OrvixEngine::UI::Image*>* images =
        popup->contentObject->GetComponentsInChildren<OrvixEngine::UI::Image>(true);
    for (std::int32_t i = 0; i < images->Length(); ++i)
    {
        OrvixEngine::UI::Image* image = images->At(i);
        const OrvixEngine::Vector2 size = image->get_rectTransform()->get_rect().get_size();
        const float area = size.x * size.y;
        if (image->get_color().a >= 0.99f && image->get_sprite() == nullptr && area > largestArea)
        {
            largest = image;
            largestArea = area;
        }
    }
    return largest;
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
    void ExpectDrawnThenGone(const char* name, PopupType type, ScreenBase* instance, Show show)
    {
        ASSERT_NE(nullptr, instance) << name << ": no instance in the scene";
        OrvixEngine::UI::Graphic* panel = PanelOf(instance);
        ASSERT_NE(nullptr, panel) << name;
        const Pixel colour = ToPixel(panel->get_color());
        int x = 0;
        int y = 0;
        InsetCorner(panel, 3, x, y);
        const Pixel before = ReadPixel(x, y);
        EXPECT_GT(PixelDistance(before, colour), 30)
            << name << " before the show: " << DescribePixel(before);
        ScreenBase* popup = show();
        ASSERT_EQ(instance, popup) << name;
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
        EXPECT_GT(PixelDistance(gone, colour), 30)
            << name << " after the hide: " << DescribePixel(gone);
    }

    std::unique_ptr<GameBundleSession> m_Session;
    GameFlow* m_Flow = nullptr;
    KelvandorTests::ShellFinger m_Finger{kWidth, kHeight, &Frames};
};

TEST_F(GamePopupsPlayerTest, EachPopupShownThroughTheDispatcherDrawsItsPanelAndIsGoneAfterItsHide)
{
    // Popup 11: the top band of the offer, over the racer on the preview
    // camera; the hide gives the camera back 0.8 s later.
    LevelUnlockPopup* unlock = LevelUnlockPopup::instance;
    ExpectDrawnThenGone("popup 11", PopupType::LevelUnlock, unlock,
                        [] { return PopupDispatcher::Show(PopupType::LevelUnlock); });
    ItemCarousel* carousel = ItemCarousel::instance;
    ASSERT_NE(nullptr, carousel);
    EXPECT_FALSE(carousel->itemCamera->get_gameObject()->get_activeSelf());

    // The item panel's offer button opens it; its unlock button buys the
    // next level with the game's own level unlock item and hides it.
    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    ASSERT_NE(nullptr, registry);
    auto* panel =
        ScriptAs<ItemProgressPanel>(registry->Find(ScriptTypeObjectOf<ItemProgressPanel>()));
    ASSERT_NE(nullptr, panel);
    RacerLevelStore* levels = RacerLevelStore::Instance;
    ASSERT_NE(nullptr, levels);
    ASSERT_FALSE(levels->IsMaxLevel()) << "a new player's racer has levels to buy";
    const std::int32_t level = levels->GetCurrentLevel();
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        panel->offerButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_EQ(unlock, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
    Frames(kFramesPerSecond);
    ASSERT_TRUE(unlock->contentObject->get_activeSelf());
    EXPECT_TRUE(carousel->itemCamera->get_gameObject()->get_activeSelf()) << "the preview";
    // Coins enough for the price in both copies of the balance.
    const std::int32_t coins = unlock->unlockPrice + 100;
    PlayerStore::Instance->data->mainCurrencyCount = coins;
    ProgressManager::Instance->inventory->SetBalance(EconomyConstants::CurrencyAId(), coins);
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        unlock->unlockButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
    EXPECT_EQ(level + 1, levels->GetCurrentLevel());
    EXPECT_EQ(100,
              ProgressManager::Instance->inventory->GetBalance(EconomyConstants::CurrencyAId()));
    Frames(kFramesPerSecond);
    EXPECT_FALSE(unlock->rootObject->get_activeSelf());
    EXPECT_FALSE(carousel->itemCamera->get_gameObject()->get_activeSelf());

    // Popups 4, 8 and 9: the window above the burst.
    ExpectDrawnThenGone("popup 4", PopupType::RankUp, RankUpPopup::instance,
                        [] { return PopupDispatcher::Show(PopupType::RankUp); });
    ExpectDrawnThenGone("popup 8", PopupType::TrackRecord, TrackRecordPopup::instance,
                        [] { return PopupDispatcher::Show(PopupType::TrackRecord); });
    ExpectDrawnThenGone("popup 9", PopupType::Notice, NoticePopup::instance,
                        [] { return PopupDispatcher::Show(PopupType::Notice); });

    // Popup 12: a message of one reward that may not be closed, shown by
    // ShowMessage; then once more, and a tap on its dismiss button hides it.
    auto* message = ScriptNew<RewardItem>();
    message->id = ScriptStringNew("daily_reward");
    message->title = ScriptStringNew("DAY|BONUS");
    message->body = ScriptStringNew("COME BACK TOMORROW");
    message->rewards = ScriptNew<RecordList<RewardEntry*>>();
    auto* reward = ScriptNew<RewardEntry>();
    reward->id = EconomyConstants::CurrencyAId();
    reward->amount = 25;
    message->rewards->Add(reward);
    RewardMessagePopup* messagePopup = RewardMessagePopup::instance;
    ExpectDrawnThenGone("popup 12", PopupType::RewardMessage, messagePopup,
                        [message] { return PopupDispatcher::ShowMessage(message); });
    ASSERT_EQ(messagePopup, PopupDispatcher::ShowMessage(message));
    Frames(kFramesPerSecond);
    ASSERT_TRUE(messagePopup->dismissButton->get_gameObject()->get_activeInHierarchy());
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        messagePopup->dismissButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardMessage))
        << "the dismiss button hides popup 12 through the dispatcher";
    Frames(kFramesPerSecond);
    EXPECT_FALSE(messagePopup->rootObject->get_activeSelf());

    // Popup 2, the exchange offer the economy shows for a short balance, and
    // popup 13: each draws its panel and goes with the dispatcher's hide.
    // The game's small second-currency pack.
    System::String* packId = ScriptStringNew("currency_second_small");
    VirtualInventory* inventory = ProgressManager::Instance->inventory;
    CurrencyPack* pack = inventory->FindPack(packId);
    ASSERT_NE(nullptr, pack);
    const auto showOffer = [packId]
    {
        return PopupDispatcher::Show(PopupType::CoinPurchase, EconomyConstants::CurrencyBId(),
                                     packId, 3, ScriptStringNew("80"), false);
    };
    CoinPurchasePopup* purchase = CoinPurchasePopup::instance;
    ExpectDrawnThenGone("popup 2", PopupType::CoinPurchase, purchase, showOffer);
    ExpectDrawnThenGone("popup 13", PopupType::Gift, GiftPopup::instance,
                        [] { return PopupDispatcher::Show(PopupType::Gift); });
    // A tap on the buy button buys the pack as shown: 3 units for 80 coins.
    PlayerStore::Instance->data->mainCurrencyCount = 200;
    inventory->SetBalance(EconomyConstants::CurrencyAId(), 200);
    const std::int32_t units = inventory->GetBalance(EconomyConstants::CurrencyBId());
    ASSERT_EQ(purchase, showOffer());
    Frames(kFramesPerSecond);
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        purchase->buyButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_EQ(3, ProgressManager::Instance->lastPackAmount);
    EXPECT_EQ(80, pack->price);
    EXPECT_EQ(120, inventory->GetBalance(EconomyConstants::CurrencyAId()));
    EXPECT_EQ(units + 3, inventory->GetBalance(EconomyConstants::CurrencyBId()));
    EXPECT_EQ(purchase, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase)) << "it stays";
    PopupDispatcher::Hide(PopupType::CoinPurchase);
    Frames(kFramesPerSecond);

    // Popup 0: the list starts 700 low and its scroll view springs it back;
    // the race input is off until the close button's tap.
    VideoRewardPopup* video = VideoRewardPopup::instance;
    ASSERT_NE(nullptr, video);
    InputController* input = m_Flow->input;
    ASSERT_NE(nullptr, input);
    input->EnableInput();
    OrvixEngine::UI::Graphic* scrollPanel =
        video->scrollView->GetComponent<OrvixEngine::UI::Image>();
    const Pixel scrollColour = ToPixel(scrollPanel->get_color());
    int x = 0;
    int y = 0;
    InsetCorner(scrollPanel, 3, x, y);
    ASSERT_EQ(video, PopupDispatcher::Show(PopupType::VideoReward));
    EXPECT_FALSE(input->polling);
    EXPECT_FLOAT_EQ(-700.0f, video->contentTransform->get_localPosition().y);
    // The spring runs on the real clock, which a fast machine's frames barely
    // advance: frames until it has settled (at most 3000).
    for (int frame = 0; frame < 3000 &&
                        video->contentTransform->get_localPosition().y < -1.0f;
         ++frame)
        Frames(1);
    EXPECT_GT(video->contentTransform->get_localPosition().y, -700.0f);
    EXPECT_NEAR(0.0f, video->contentTransform->get_localPosition().y, 1.0f) << "sprung back";
    Frames(kFramesPerSecond);
    const Pixel shown = ReadPixel(x, y);
    EXPECT_LE(PixelDistance(shown, scrollColour), 9)
        << "popup 0 at " << x << "," << y << ": " << DescribePixel(shown);
    EXPECT_FALSE(video->videoReadyObject->get_activeSelf()) << "no video ready here";
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        video->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    EXPECT_TRUE(input->polling);
    Frames(kFramesPerSecond);
    EXPECT_FALSE(video->rootObject->get_activeSelf());

    // The opening logos, which nothing in the game starts yet, started with
    // the shortest delay: their group covers the menu a few frames later,
    // the logos hidden until their fade; their pictures are the scene's.
    auto* intro = KelvandorTests::FindBehaviour<IntroPanel>("IntroPanel");
    ASSERT_NE(nullptr, intro);
    ASSERT_EQ(2, intro->logos->Length());
    for (std::int32_t i = 0; i < 2; ++i)
    {
        auto* logo = ScriptAs<OrvixEngine::UI::RawImage>(intro->logos->At(i));
        ASSERT_NE(nullptr, logo);
        ASSERT_NE(nullptr, logo->get_texture()) << "logo " << i;
        EXPECT_EQ(512, logo->get_texture()->get_width()) << "logo " << i;
    }
    EXPECT_FALSE(intro->introGroup->get_gameObject()->get_activeSelf());
    intro->StartIntro(0.05f);
    Frames(4);
    EXPECT_TRUE(intro->introGroup->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(intro->logos->At(0)->get_gameObject()->get_activeSelf());
    auto* backdrop =
        intro->introGroup->get_transform()->GetChild(0)->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, backdrop);
    const Pixel cover = ToPixel(backdrop->get_color());
    const Pixel seen = ReadPixel(kWidth / 2, kHeight / 2);
    EXPECT_LE(PixelDistance(seen, cover), 9)
        << "intro " << DescribePixel(cover) << ", seen " << DescribePixel(seen);
}

TEST_F(GamePopupsPlayerTest, TheCollectionButtonOpensPopupSevenOverTheGridsTheBootPooled)
{
    auto* registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
    ASSERT_NE(nullptr, registry);
    auto* button = ScriptAs<CollectionButtonPanel>(
        registry->Find(ScriptTypeObjectOf<CollectionButtonPanel>()));
    CollectionPopup* popup = CollectionPopup::instance;
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, popup);
    // The menu opened the popup (its role) 1.5 s ago: its grids exist, one
    // tile per racer and two per track, from the boot's content pools.
    ASSERT_TRUE(popup->isOpen);
    ASSERT_TRUE(popup->tilesBuilt);
    const std::int32_t racers = ProgressManager::Instance->data->racers->get_Count();
    const std::int32_t tracks = ProgressManager::Instance->data->tracks->get_Count();
    EXPECT_EQ(racers, popup->itemTiles->get_Count());
    EXPECT_EQ(tracks, popup->goalTilesA->get_Count());
    EXPECT_EQ(tracks, popup->goalTilesB->get_Count());
    ASSERT_GT(racers, 0);
    OrvixEngine::Sprite* picture =
        popup->itemTiles->get_Item(0)->GetComponent<OrvixEngine::UI::Image>()->get_overrideSprite();
    ASSERT_NE(nullptr, picture) << "the first racer's picture";
    EXPECT_EQ(ScriptStringToUTF8(BootLoader::ItemPictureName(
                  BootLoader::instance->dataTable3->racers->get_Item(0)->name)),
              ScriptStringToUTF8(picture->get_texture()->get_name()));

    OrvixEngine::UI::Graphic* panel = PanelOf(popup);
    ASSERT_NE(nullptr, panel);
    const Pixel colour = ToPixel(panel->get_color());
    int x = 0;
    int y = 0;
    InsetCorner(panel, 3, x, y);
    const Pixel before = ReadPixel(x, y);
    EXPECT_GT(PixelDistance(before, colour), 30) << "before the tap: " << DescribePixel(before);
    OrvixEngine::UI::Button* tapped = button->buttonView->button;
    ASSERT_TRUE(tapped->get_gameObject()->get_activeInHierarchy());
    m_Finger.Tap(KelvandorTests::ScreenCentre(tapped->GetComponent<OrvixEngine::RectTransform>()));
    Frames(kFramesPerSecond);
    ASSERT_TRUE(popup->rootObject->get_activeSelf()) << "popup 7 shown";
    const Pixel shown = ReadPixel(x, y);
    EXPECT_LE(PixelDistance(shown, colour), 9)
        << "at " << x << "," << y << ": panel " << DescribePixel(colour) << ", seen "
        << DescribePixel(shown);

    // Its close button hides it again.
    m_Finger.Tap(KelvandorTests::ScreenCentre(
        popup->closeButton->GetComponent<OrvixEngine::RectTransform>()));
    Frames(kFramesPerSecond);
    EXPECT_FALSE(popup->rootObject->get_activeSelf());
}
} // namespace GamePopupsPlayer
