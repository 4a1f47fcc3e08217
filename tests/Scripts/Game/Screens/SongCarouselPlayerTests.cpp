// The song carousel in the in-process player, 320 x 240, frames of 1/30 s.
// On the game's own bundle (build/Game): in the mode-1 menu (state 11) the
// strip's centre item draws the focused song's cover, which the prefab pool
// put on the item at boot, and after a step to the next track that track's
// cover; the details then name that track, and back in the main menu none of
// it is left. On the menu test scene over the
// fixture's three tracks (free, locked with a price, unlocked with its
// unlock not shown): the dimmed locked item, the unlock mark, the price's
// buy button drawn, and a click on it short of the second currency buys
// nothing.
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace SongCarouselPlayer
{
using namespace Kelvandor;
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

// A song's cover as the importer wrote it, readable.
OrvixEngine::Texture2D* LoadCover(int songId)
{
    const std::string path =
        std::string(ORVIX_GAME_IMPORT_DIR) + "/Cover" + std::to_string(songId) + ".png";
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    auto* data = ScriptArrayNew<std::uint8_t>(static_cast<std::int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->Data());
    auto* texture = ScriptNew<OrvixEngine::Texture2D>(2, 2);
    EXPECT_TRUE(texture->LoadImage(data)) << path;
    return texture;
}

// Points of the item in its own 0-1 square, clear of the covers' white middle
// and of the lock mark at the top right.
const float kSamples[][2] = {{0.12f, 0.12f}, {0.3f, 0.12f}, {0.7f, 0.12f}, {0.88f, 0.12f},
                             {0.12f, 0.3f},  {0.88f, 0.3f}, {0.12f, 0.7f}, {0.12f, 0.88f},
                             {0.3f, 0.88f},  {0.5f, 0.2f},  {0.2f, 0.5f}};

// How far the drawn item is from a cover at the sample points, each texel
// laid over the backdrop with the item's alpha.
int DistanceToCover(OrvixEngine::RectTransform* item, float alpha, OrvixEngine::Color backdrop,
                    OrvixEngine::Texture2D* cover)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    item->GetWorldCorners(corners);
    const OrvixEngine::Vector3 low = corners->At(0);
    const OrvixEngine::Vector3 high = corners->At(2);
    int total = 0;
    for (const auto& uv : kSamples)
    {
        const int x = static_cast<int>(low.x + (high.x - low.x) * uv[0]);
        const int y = static_cast<int>(low.y + (high.y - low.y) * uv[1]);
        const OrvixEngine::Color texel = cover->GetPixelBilinear(uv[0], uv[1]);
        const OrvixEngine::Color laid{texel.r * alpha + backdrop.r * (1.0f - alpha),
                                      texel.g * alpha + backdrop.g * (1.0f - alpha),
                                      texel.b * alpha + backdrop.b * (1.0f - alpha), 1.0f};
        total += PixelDistance(ReadPixel(x, y), ToPixel(laid));
    }
    return total;
}

class SongCarouselPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        m_Session = std::make_unique<GameBundleSession>("");
        m_Flow = m_Session->BootToMenu(kWidth, kHeight, 30);
        ASSERT_NE(nullptr, m_Flow);
        Frames(30);
    }
    void TearDown() override
    {
        if (m_Session != nullptr)
            m_Session->Stop();
    }

    std::unique_ptr<GameBundleSession> m_Session;
    GameFlow* m_Flow = nullptr;
};

TEST_F(SongCarouselPlayerTest, TheStripsCentreItemDrawsTheFocusedSongsCoverBeforeAndAfterAStep)
{
    SongCarouselScreen* screen = SongCarouselScreen::instance;
    ASSERT_NE(nullptr, screen);
    BootLoader* loader = BootLoader::instance;
    ASSERT_NE(nullptr, loader);
    const int songs = loader->dataTable0->songs->get_Count();
    ASSERT_GE(songs, 2);

    m_Flow->SwitchToState(11);
    // The carousel's show at 1.6 (its backdrop in 0.3 s, its content at
    // 0.35 s) and the details' title fade.
    Frames(30);
    ASSERT_EQ(11, RaceContext::stateId.Get());
    ASSERT_TRUE(screen->isOpen);
    ASSERT_EQ(songs, screen->items->get_Count()) << "one pooled item per song";
    const int first = screen->currentIndex;
    ASSERT_LT(first + 1, songs);

    const OrvixEngine::Color backdrop = screen->backdrop->get_color();
    auto centreDistances = [&](int index, int& own, int& other)
    {
        OrvixEngine::GameObject* item = screen->items->get_Item(index);
        auto* image = item->GetComponent<OrvixEngine::UI::Image>();
        ASSERT_NE(nullptr, image->get_overrideSprite()) << "the cover sprite of song " << index + 1;
        auto* rect = item->GetComponent<OrvixEngine::RectTransform>();
        const float alpha = image->get_color().a;
        own = DistanceToCover(rect, alpha, backdrop, LoadCover(index + 1));
        other = DistanceToCover(rect, alpha, backdrop,
                                LoadCover(index == first ? first + 2 : first + 1));
    };
    int own = 0;
    int other = 0;
    centreDistances(first, own, other);
    EXPECT_LT(own * 2, other) << "song " << first + 1 << "'s cover: " << own << " against "
                              << other;
    EXPECT_LT(own, 11 * 90) << "about the cover's colours at every sample";

    // The lane input's left notice steps the strip; 0.5 s later it is settled.
    ASSERT_NE(nullptr, InputEvents::onBeforeLaneLeft);
    InputEvents::onBeforeLaneLeft->Invoke();
    EXPECT_EQ(first + 1, screen->currentIndex);
    Frames(20);
    centreDistances(first + 1, own, other);
    EXPECT_LT(own * 2, other) << "song " << first + 2 << "'s cover: " << own << " against "
                              << other;

    auto* details = ScriptAs<TrackDetailPanel>(screen->detailPanel);
    ASSERT_NE(nullptr, details);
    TrackItem* track = loader->dataTable3->tracks->get_Item(first + 1);
    const std::string title =
        ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(track->title->ToLowerInvariant()));
    EXPECT_EQ(0u, ScriptStringToUTF8(details->trackTitleText->get_text()).find(title));

    // Back in the main menu nothing of the carousel or its details is left:
    // the details' lines, badge and price hang under the title's object.
    m_Flow->SwitchToState(1);
    Frames(45);
    EXPECT_FALSE(screen->rootObject->get_activeSelf());
    EXPECT_FALSE(details->trackTitleText->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(details->bestValueText->get_gameObject()->get_activeInHierarchy());
    EXPECT_FALSE(details->priceTag->priceElement->get_activeInHierarchy());
}

System::String* FixtureText(const char* name)
{
    std::ifstream file(std::string(ORVIX_MENU_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return ScriptStringNew(text.str().c_str());
}

OrvixEngine::Vector3 ScreenPoint(OrvixEngine::RectTransform* rect, float u, float v)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rect->GetWorldCorners(corners);
    return OrvixEngine::Vector3{corners->At(0).x + (corners->At(2).x - corners->At(0).x) * u,
                                corners->At(0).y + (corners->At(2).y - corners->At(0).y) * v, 0.0f};
}

Pixel PixelAt(const OrvixEngine::Vector3& at)
{
    return ReadPixel(static_cast<int>(at.x), static_cast<int>(at.y));
}

TEST(SongCarouselMenuScenePlayer,
     TheFixtureTracksShowTheirLooksAndABuyShortOfTheCurrencyBuysNothing)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InProcessPlayer::Start(ORVIX_MENU_SCENE_BUNDLE, kWidth, kHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    Frames(2);

    // What the boot gives the menu: the fixture's shop, the stores' records
    // of its three tracks, and the pool's track items.
    auto* bootHolder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Boot"));
    bootHolder->SetActive(false);
    BootLoader::instance = bootHolder->AddComponent<BootLoader>();
    ShopCatalogue* shop = GameJson::DeserializeObject<ShopCatalogue>(FixtureText("menu-shop.json"));
    ASSERT_NE(nullptr, shop);
    BootLoader::instance->dataTable3 = shop;
    ASSERT_EQ(3, shop->tracks->get_Count());
    auto* controller = KelvandorTests::FindBehaviour<RaceController>("RaceController");
    ASSERT_NE(nullptr, controller);
    RaceContext::raceController = controller;
    auto* progress = KelvandorTests::FindBehaviour<ProgressManager>("Progress");
    ASSERT_NE(nullptr, progress);
    ProgressManager::Instance = progress;
    progress->Load();
    progress->SyncWithCatalogue();
    progress->inventory->FillCatalogue(shop);
    ASSERT_EQ(3, progress->data->tracks->get_Count());
    ASSERT_TRUE(progress->data->tracks->get_Item(0)->owned) << "the free track";
    SaveStore* saves = SaveStore::Instance;
    ASSERT_NE(nullptr, saves);
    saves->data->entries = ScriptNew<RecordList<TrackEntry*>>();
    const bool unlocked[] = {false, false, true};
    for (int i = 0; i < 3; ++i)
    {
        auto* entry = ScriptNew<TrackEntry>();
        entry->name = System::String::Concat(SaveStore::LevelNamePrefix(), i + 1);
        entry->record0 = ScriptNew<TrackResult>();
        entry->record1 = ScriptNew<TrackResult>();
        entry->record1->unlocked = unlocked[i];
        saves->data->entries->Add(entry);
    }
    SongCarouselScreen* screen = SongCarouselScreen::instance;
    ASSERT_NE(nullptr, screen);
    PrefabPool* pool = PrefabPool::instance;
    ASSERT_NE(nullptr, pool);
    for (int i = 0; i < 3; ++i)
    {
        OrvixEngine::GameObject* item = OrvixEngine::Object::Instantiate(screen->listItemPrefab);
        item->set_name(screen->listItemPrefab->get_name());
        pool->DespawnContent(item);
    }

    RaceContext::inMenu = true;
    RaceContext::stateId = 11;
    auto* details = ScriptAs<TrackDetailPanel>(screen->detailPanel);
    ASSERT_NE(nullptr, details);
    screen->Open();
    details->Open();
    Frames(30);
    ASSERT_EQ(3, screen->items->get_Count());
    EXPECT_EQ(0, screen->currentIndex);
    const float alphas[] = {1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        auto* image = screen->items->get_Item(i)->GetComponent<OrvixEngine::UI::Image>();
        EXPECT_FLOAT_EQ(alphas[i], image->get_color().a) << i;
    }
    OrvixEngine::Transform* mark =
        screen->items->get_Item(2)->get_transform()->Find(SongCarouselScreen::UnlockMarkName());
    ASSERT_NE(nullptr, mark);
    EXPECT_TRUE(mark->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(saves->GetRecord(1, 3)->unlockShown);

    // The free track's item is drawn white, no price shown.
    auto* firstRect = screen->items->get_Item(0)->GetComponent<OrvixEngine::RectTransform>();
    const Pixel white{255, 255, 255};
    EXPECT_LE(PixelDistance(PixelAt(ScreenPoint(firstRect, 0.3f, 0.3f)), white), 9);
    OrvixEngine::GameObject* price = details->priceTag->priceElement;
    EXPECT_FALSE(price->get_activeSelf());

    // The next track: dimmed over the backdrop, its price on the buy button.
    InputEvents::onBeforeLaneLeft->Invoke();
    Frames(20);
    ASSERT_EQ(1, screen->currentIndex);
    auto* secondRect = screen->items->get_Item(1)->GetComponent<OrvixEngine::RectTransform>();
    const OrvixEngine::Color backdrop = screen->backdrop->get_color();
    const Pixel dimmed = ToPixel(OrvixEngine::Color{
        0.5f + 0.5f * backdrop.r, 0.5f + 0.5f * backdrop.g, 0.5f + 0.5f * backdrop.b, 1.0f});
    EXPECT_LE(PixelDistance(PixelAt(ScreenPoint(secondRect, 0.3f, 0.3f)), dimmed), 9);
    ASSERT_TRUE(price->get_activeSelf());
    auto* buy = details->priceTag->buyButton;
    auto* buyRect = buy->GetComponent<OrvixEngine::RectTransform>();
    const Pixel buyColour = ToPixel(buy->GetComponent<OrvixEngine::UI::Image>()->get_color());
    EXPECT_LE(PixelDistance(PixelAt(ScreenPoint(buyRect, 0.08f, 0.5f)), buyColour), 9);

    // Short of the second currency, a click on it buys nothing.
    ASSERT_EQ(0, progress->inventory->GetBalance(EconomyConstants::CurrencyBId()));
    buy->get_onClick()->Invoke();
    Frames(2);
    EXPECT_FALSE(progress->data->tracks->get_Item(1)->owned);
    EXPECT_EQ(0, progress->inventory->GetItemCount(ScriptStringNew("track_2")));
    EXPECT_TRUE(price->get_activeSelf());
    // With enough of it the same click buys the track for its price.
    progress->inventory->SetBalance(EconomyConstants::CurrencyBId(), 400);
    buy->get_onClick()->Invoke();
    Frames(2);
    EXPECT_EQ(1, progress->inventory->GetItemCount(ScriptStringNew("track_2")));
    EXPECT_EQ(100, progress->inventory->GetBalance(EconomyConstants::CurrencyBId()));
}
} // namespace SongCarouselPlayer
