// The collection popup in the game tests' engine over fixture stores and a
// prefab pool of tiles: the grids' rows and their starts, one build for two
// opens, the marks and counts by ownership and goal flags, the counter's
// count-up and the currency statistics, a show before the grids exist, a
// pool short of tiles and none at all; the backdrop panel and the content's
// slide; the content pools the boot builds for the grids, in grid order.
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"
#include "Scripts/Game/Screens/Menu/CollectionScenePanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/ContentCatalog.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace CollectionPopupTests
{
using namespace Kelvandor;

// Hands out the test's textures by asset name; the bundle asked is noted.
struct TexturePool : PrefabPool
{
    // Both lists must be assigned before the pool builds its content: the look-up below
    // dereferences them with no null check.
    System::Collections::Generic::List<OrvixEngine::Texture2D*>* textures;
    System::Collections::Generic::List<System::String*>* askedBundles;

    // Each ask is noted before the search, so a texture that isn't found still leaves its bundle
    // in askedBundles. The bundle has no say in the result: the first texture whose name matches
    // is returned, whichever bundle was named, and null if there is none.
    OrvixEngine::Texture2D* FindContentTexture_Impl(System::String* bundle, System::String* name)
    {
        askedBundles->Add(bundle);
        for (OrvixEngine::Texture2D* texture : *textures)
        {
            if (System::String::Equals(texture->get_name(), name))
                return texture;
        }
        return nullptr;
    }
};

// BuildContentPools is called on this class but belongs to PrefabPool, so its texture look-ups
// land in the method above through the override registered here. The last test reads askedBundles
// to see that they did.
ORVIX_SCRIPT_CLASS(TexturePool, "KelvandorCollectionTests.dll", "KelvandorCollectionTests")
{
    builder.Parent<PrefabPool>();
    ORVIX_FIELDS(textures, askedBundles);
    ORVIX_OVERRIDES(FindContentTexture);
}
} // namespace CollectionPopupTests

namespace
{
using namespace Kelvandor;
using namespace KelvandorTests;
using namespace CollectionPopupTests;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using System::String;

Vector2 V(float x, float y)
{
    return Vector2{x, y};
}

// The goals of one track. The entry at index 0 of a test's vector becomes track_1 in the progress
// data and Level1 in the saves, and its flags are expected on tile 0 of the two goal grids, goalA
// in goalTilesA and goalB in goalTilesB.
struct TrackGoals
{
    bool goalA;
    bool goalB;
};

class CollectionPopupTest : public GameScriptTest
{
protected:
    // Tweens go first, while the objects they act on still exist. The instances are static and
    // outlive a test, so each is cleared before the base class tears down, or the next test would
    // start with pointers into this one's scene.
    void TearDown() override
    {
        KillTweens();
        BootLoader::instance = nullptr;
        ProgressManager::Instance = nullptr;
        SaveStore::Instance = nullptr;
        PlayerStore::Instance = nullptr;
        PrefabPool::instance = nullptr;
        SceneObjectRegistry::instance = nullptr;
        CollectionPopup::instance = nullptr;
        GameScriptTest::TearDown();
    }

    // The kept sequences and the badges' endless turns would reach the
    // destroyed objects of the next scene.
    static void KillTweens()
    {
        // The list can be null, so it is checked before the walk. The kills happen inside the
        // walk, which relies on Kill leaving the list's length alone; the update comes after it
        // and passes zero seconds, so no game time goes by.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        TweenKit::Tweens::Update(0.0f);
    }

    // Gives every child a RectTransform, which is why BuildPopup can call GetComponent for the
    // page and the headings without adding one. The parent is dereferenced at once and must not be
    // null.
    GameObject* Child(const char* name, GameObject* parent, bool active = true)
    {
        GameObject* child = Make(name, parent->get_transform(), active);
        child->AddComponent<RectTransform>();
        return child;
    }

    // The catalogue's items with the economy's ownership of each, the
    // tracks with their mode-1 goal flags, the player's statistics.
    void BuildStores(const std::vector<bool>& owned, const std::vector<TrackGoals>& tracks)
    {
        // The catalogue's own track list stays empty in these tests. What the goal grids have to
        // go on is the tracks in the progress data and the entries in the saves, both filled
        // further down.
        auto* catalogue = ScriptNew<ShopCatalogue>();
        catalogue->racers = ScriptNew<RecordList<RacerItem*>>();
        catalogue->tracks = ScriptNew<RecordList<TrackItem*>>();
        // The store holders are created inactive and stay so; their instances are therefore
        // assigned by hand here.
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        m_Boot->dataTable3 = catalogue;
        BootLoader::instance = m_Boot;

        auto* progress = Keep(Make("Progress", nullptr, false))->AddComponent<ProgressManager>();
        progress->data = ScriptNew<ProgressData>();
        progress->data->racers = ScriptNew<RecordList<RacerRecord*>>();
        progress->data->tracks = ScriptNew<RecordList<ItemRecord*>>();
        ProgressManager::Instance = progress;
        // The economy lists the items in another order: the look-up is by id.
        for (std::size_t i = 0; i < owned.size(); ++i)
        {
            auto* item = ScriptNew<RacerItem>();
            // Ids count from 1, so owned[0] belongs to racer_1. The record below takes the same
            // id, the one thing that ties an item to its ownership.
            item->id = String::Concat("racer_", static_cast<std::int32_t>(i + 1));
            catalogue->racers->Add(item);
            auto* record = ScriptNew<RacerRecord>();
            record->id = item->id;
            record->owned = owned[i];
            // Inserting at the front reverses the order. For owned = {true, false} the economy
            // reads racer_2 (not owned), racer_1 (owned), so a match by position would unlock the
            // second tile; the test with the early show expects the first one unlocked.
            progress->data->racers->Insert(0, record);
        }

        auto* saves = Keep(Make("Saves", nullptr, false))->AddComponent<SaveStore>();
        saves->data = ScriptNew<TrackSaveData>();
        saves->data->entries = ScriptNew<RecordList<TrackEntry*>>();
        SaveStore::Instance = saves;
        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            auto* track = ScriptNew<ItemRecord>();
            track->id = String::Concat("track_", static_cast<std::int32_t>(i + 1));
            progress->data->tracks->Add(track);
            auto* entry = ScriptNew<TrackEntry>();
            // The save entry is keyed by another name than the track's id: index 0 gives track_1
            // there and Level1 here. Both lists are filled in the same order and have the same
            // length.
            entry->name = String::Concat("Level", static_cast<std::int32_t>(i + 1));
            entry->record0 = ScriptNew<TrackResult>();
            // Mode 0's flags never count.
            entry->record0->goalFlagA = true;
            // With both mode-0 flags set on every track, a count taken from record0 would give 2
            // out of 2 where the case "nothing owned" expects 0 out of 2.
            entry->record0->goalFlagB = true;
            entry->record1 = ScriptNew<TrackResult>();
            entry->record1->goalFlagA = tracks[i].goalA;
            entry->record1->goalFlagB = tracks[i].goalB;
            saves->data->entries->Add(entry);
        }

        m_Players = Keep(Make("Players", nullptr, false))->AddComponent<PlayerStore>();
        m_Players->data = ScriptNew<PlayerRecord>();
        // This tier decides which rank badge stays on: the counter test expects the badge at index
        // 2 and no other.
        m_Players->data->tier = PlayerTier::Tier2;
        PlayerStore::Instance = m_Players;
    }

    GameObject* NewTilePrefab()
    {
        // The tile carries what the tests read back: an Image for the colour and a child named
        // Lock. Lock starts inactive, so an active one on a tile shows that the popup marked it as
        // missing.
        GameObject* prefab = Keep(Make("CollectionTile", nullptr, false));
        prefab->AddComponent<RectTransform>();
        prefab->AddComponent<OrvixEngine::UI::Image>();
        Child("Lock", prefab, false);
        return prefab;
    }

    // `tiles` parked tiles in one content entry, as the boot leaves them.
    void BuildPool(int tiles)
    {
        GameObject* prefab = NewTilePrefab();
        GameObject* holder = Keep(Make("Pool", nullptr, false));
        m_Pool = holder->AddComponent<PrefabPool>();
        // The arrays are filled while the holder is inactive. It is activated before the first
        // copy is parked, as parking needs the pool's free lists.
        m_Pool->generalEntries = ScriptArrayNew<PoolEntry*>(0);
        m_Pool->itemEntries = ScriptArrayNew<PoolEntry*>(1);
        auto* entry = ScriptNew<PoolEntry>();
        entry->key = ORVIX_STR("CollectionItems");
        entry->prefab = prefab;
        entry->count = tiles;
        m_Pool->itemEntries->At(0) = entry;
        holder->SetActive(true);
        for (int i = 0; i < tiles; ++i)
        {
            GameObject* copy = OrvixEngine::Object::Instantiate(prefab);
            // The copy gets the prefab's plain name back before it is parked. The popup appends a
            // number to it, and the layout test expects CollectionTile1 to CollectionTile9
            // exactly.
            copy->set_name(prefab->get_name());
            m_Pool->DespawnContent(copy);
        }
    }

    OrvixEngine::UI::Text* Label(const char* name, GameObject* parent)
    {
        return Child(name, parent)->AddComponent<OrvixEngine::UI::Text>();
    }

    // The popup under a registry beside its backdrop panel.
    void BuildPopup()
    {
        // The whole tree hangs under an inactive canvas until every reference is set; activating
        // it is the last step, so no component wakes up with half of its fields filled.
        GameObject* canvas = Keep(Make("Canvas", nullptr, false));
        canvas->AddComponent<RectTransform>();
        GameObject* sceneOwner = Child("Scene", canvas);
        m_Scene = sceneOwner->AddComponent<CollectionScenePanel>();
        // The backdrop's root lies outside the canvas and starts inactive, so its active flag
        // changes only when the panel opens or closes it.
        m_Scene->sceneRoot = Keep(Make("Backdrop3D", nullptr, false));

        GameObject* owner = Child("Collection", canvas);
        m_Popup = owner->AddComponent<CollectionPopup>();
        GameObject* root = Child("Root", owner);
        GameObject* content = Child("Content", root);
        m_Popup->rootObject = root;
        m_Popup->contentObject = content;
        GameObject* page = Child("Page", content);
        m_Popup->content = page->GetComponent<RectTransform>();
        m_Popup->tileContainer = Child("Tiles", page);
        // All five badges start active. The popup has to switch four of them off, which is what
        // the counter test looks for.
        m_Popup->rankBadges = ScriptArrayNew<OrvixEngine::Transform*>(5);
        for (std::int32_t i = 0; i < 5; ++i)
            m_Popup->rankBadges->At(i) = Child("Badge", page)->get_transform();
        m_Popup->counterLabel = Label("Counter", page);
        m_Popup->statLabels = ScriptArrayNew<OrvixEngine::UI::Text*>(5);
        for (std::int32_t i = 0; i < 5; ++i)
            m_Popup->statLabels->At(i) = Label("Stat", page);
        m_Popup->itemCountLabel = Label("ItemCount", page);
        m_Popup->trackHeadingA = Child("HeadingA", page)->GetComponent<RectTransform>();
        m_Popup->goalCountLabelA = Label("GoalCountA", page);
        m_Popup->trackHeadingB = Child("HeadingB", page)->GetComponent<RectTransform>();
        m_Popup->goalCountLabelB = Label("GoalCountB", page);
        // Both headings and both goal labels start at (55, 7), a place the layout never gives
        // them. A y of 7 later means that no layout has run, and an x of 55 that the layout moved
        // the element vertically and left x alone.
        for (OrvixEngine::Component* element : std::initializer_list<OrvixEngine::Component*>{
                 m_Popup->trackHeadingA, m_Popup->trackHeadingB, m_Popup->goalCountLabelA,
                 m_Popup->goalCountLabelB})
            element->GetComponent<RectTransform>()->set_anchoredPosition(Vector2{55.0f, 7.0f});
        // The registry is added once the backdrop panel and the popup are in place below it, and
        // before the canvas becomes active.
        m_Registry = canvas->AddComponent<SceneObjectRegistry>();
        canvas->SetActive(true);
    }

    void BuildAll(const std::vector<bool>& owned, const std::vector<TrackGoals>& tracks, int tiles)
    {
        // The order matters: the pool and the popup are activated as they are built, so the stores
        // must already stand when the popup wakes, and the pool must hold its tiles before a test
        // opens it.
        BuildStores(owned, tracks);
        BuildPool(tiles);
        BuildPopup();
    }

    // Opened and past the build's delay.
    void OpenAndBuild()
    {
        // The build waits 0.7 s after the open, so 0.75 s is just past it. This leaves the popup
        // open with its grids built but not shown: the labels get their counts and places from the
        // Show that a test calls next.
        m_Popup->Open();
        RunSeconds(0.75);
    }

    static Vector2 At(GameObject* tile)
    {
        return tile->GetComponent<RectTransform>()->get_anchoredPosition();
    }
    static float Y(OrvixEngine::Component* element)
    {
        return element->GetComponent<RectTransform>()->get_anchoredPosition().y;
    }
    static bool Locked(GameObject* tile)
    {
        // Reads the mark's own flag and not its state in the hierarchy, so the answer doesn't
        // depend on whether the popup around the tile is active.
        return tile->get_transform()->Find(ORVIX_STR("Lock"))->get_gameObject()->get_activeSelf();
    }
    static Color Colour(GameObject* tile)
    {
        return tile->GetComponent<OrvixEngine::UI::Image>()->get_color();
    }
    static std::string Utf8(String* text) { return ScriptStringToUTF8(text); }
    static std::string Count(const char* owned, const char* total)
    {
        // The digits and the slash go through two different encoders, so "2" of "3" is an encoded
        // 2, a separately encoded slash and an encoded 3. The expected text uses the game's own
        // encoder, so these checks cover which numbers are shown and in what order, not the code
        // points.
        return Utf8(String::Concat(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(owned)),
                                   GlyphOffsetEncoder::EncodeRange20000(ORVIX_STR("/")),
                                   GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(total))));
    }
    static std::string Number(const char* digits)
    {
        return Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(digits)));
    }
    // Counts the free tiles of the single content entry made by BuildPool. The test that builds
    // its own pool leaves m_Pool null and reads the lists directly.
    int Parked() { return m_Pool->itemFree->At(0)->get_Count(); }

    BootLoader* m_Boot = nullptr;
    PlayerStore* m_Players = nullptr;
    PrefabPool* m_Pool = nullptr;
    CollectionPopup* m_Popup = nullptr;
    CollectionScenePanel* m_Scene = nullptr;
    SceneObjectRegistry* m_Registry = nullptr;
};

TEST_F(CollectionPopupTest, NineItemsGiveRowsOfFourFourAndOneAndEachGoalGridStartsBelowTheOneAbove)
{
    // Twenty tiles for 9 + 5 + 5 = 19 places, so one tile stays parked. That one is the measure
    // for the second open further down.
    BuildAll(std::vector<bool>(9, false),
             {{false, false}, {false, false}, {false, false}, {false, false}, {false, false}}, 20);
    m_Popup->Open();
    RunSeconds(0.6);
    EXPECT_EQ(0, m_Popup->itemTiles->get_Count()) << "nothing before 0.7 s";
    RunSeconds(0.15);
    ASSERT_TRUE(m_Popup->tilesBuilt);
    ASSERT_EQ(9, m_Popup->itemTiles->get_Count());
    ASSERT_EQ(5, m_Popup->goalTilesA->get_Count());
    ASSERT_EQ(5, m_Popup->goalTilesB->get_Count());
    for (std::int32_t i = 0; i < 9; ++i)
    {
        GameObject* tile = m_Popup->itemTiles->get_Item(i);
        // Four columns 150 apart, rows going down by 150. Tile 5 is in column 1 of row 1, at (320,
        // -660); tile 8 starts the third row at (170, -810).
        EXPECT_EQ(V(170.0f + 150.0f * static_cast<float>(i % 4),
                    -510.0f - 150.0f * static_cast<float>(i / 4)),
                  At(tile))
            << i;
        // The number in the name counts from 1, the index from 0.
        EXPECT_EQ("CollectionTile" + std::to_string(i + 1), Utf8(tile->get_name()));
        EXPECT_EQ(m_Popup->tileContainer->get_transform(), tile->get_transform()->get_parent());
        EXPECT_EQ(0.37f, tile->get_transform()->get_localScale().x);
        EXPECT_EQ(0.0f, tile->get_transform()->get_localPosition().z);
        EXPECT_TRUE(tile->get_activeSelf());
    }
    // Grid 2 starts 220 below the third row's tile; grid 3 220 below grid 2's last row.
    EXPECT_EQ(V(170.0f, -810.0f - 220.0f), At(m_Popup->goalTilesA->get_Item(0)));
    // Index 4 opens the second row of grid 2: -1030 - 150 = -1180. Grid 3 then starts 220 below
    // that, at -1400.
    EXPECT_EQ(V(170.0f, -1180.0f), At(m_Popup->goalTilesA->get_Item(4)));
    EXPECT_EQ(V(170.0f, -1400.0f), At(m_Popup->goalTilesB->get_Item(0)));
    EXPECT_EQ(V(320.0f, -1400.0f), At(m_Popup->goalTilesB->get_Item(1)));
    EXPECT_EQ(1, Parked());

    // A second open builds no second set.
    m_Popup->Close();
    // The second wait of 1 s is well past the delay, so a second build would have happened by now.
    // It would have taken the parked tile and raised the counts.
    m_Popup->Open();
    RunSeconds(1.0);
    EXPECT_EQ(9, m_Popup->itemTiles->get_Count());
    EXPECT_EQ(5, m_Popup->goalTilesA->get_Count());
    EXPECT_EQ(1, Parked());

    // The layout of a show: labels and headings below each grid's last tile.
    m_Popup->Show(1.6f);
    // The last item tile is at -810, which puts the label at -890 and the heading at -930. The
    // other pair hangs in the same way below grid 2's last tile at -1180, at -1260 and -1300.
    EXPECT_EQ(-810.0f - 80.0f, Y(m_Popup->goalCountLabelA));
    EXPECT_EQ(-810.0f - 120.0f, Y(m_Popup->trackHeadingA));
    EXPECT_EQ(-1180.0f - 80.0f, Y(m_Popup->goalCountLabelB));
    EXPECT_EQ(-1180.0f - 120.0f, Y(m_Popup->trackHeadingB));
    // The layout sets only the height of a heading: x is still the 55 given by BuildPopup.
    EXPECT_EQ(55.0f,
              m_Popup->trackHeadingB->GetComponent<RectTransform>()->get_anchoredPosition().x);
    // Grid 3 starts at -1400 and its fifth tile opens a second row at -1550; one more row step of
    // 150 below it gives a content height of 1700.
    EXPECT_EQ(1700.0f, m_Popup->content->get_sizeDelta().y) << "|-1550 - 150|";
}

TEST_F(CollectionPopupTest, TilesAreMarkedAndCountedByOwnershipAndByTheModeOneGoalFlags)
{
    struct Case
    {
        const char* name;
        std::vector<bool> owned;
        std::vector<TrackGoals> tracks;
        const char* items;
        const char* goalsA;
        const char* goalsB;
    };
    // In the second case goal A is reached on tracks 1 and 3 and goal B on tracks 2 and 3. Both
    // counts are 2, so only the marks on the single tiles can tell the two grids apart.
    const Case cases[] = {
        {"nothing owned",
         std::vector<bool>(9, false),
         {{false, false}, {false, false}},
         "0",
         "0",
         "0"},
        {"some of each",
         {true, false, true},
         {{true, false}, {false, true}, {true, true}},
         "2",
         "2",
         "2"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a scene of its own; the clean-up at the end of the loop makes room for
        // the next one.
        BuildAll(c.owned, c.tracks, 20);
        OpenAndBuild();
        m_Popup->Show(1.6f);
        const std::string total = std::to_string(c.owned.size());
        const std::string tracks = std::to_string(c.tracks.size());
        EXPECT_EQ(Count(c.items, total.c_str()), Utf8(m_Popup->itemCountLabel->get_text()))
            << c.name;
        EXPECT_EQ(Count(c.goalsA, tracks.c_str()), Utf8(m_Popup->goalCountLabelA->get_text()))
            << c.name;
        EXPECT_EQ(Count(c.goalsB, tracks.c_str()), Utf8(m_Popup->goalCountLabelB->get_text()))
            << c.name;
        // The grey is converted from bytes by the engine itself, 195 / 255 being about 0.765, so
        // that the comparison of floats below can be exact.
        const Color grey = OrvixEngine::Color32::ToColor(OrvixEngine::Color32{195, 195, 195, 255});
        auto expectMark = [&](GameObject* tile, bool has, const std::string& what)
        {
            // A tile shows its state twice, and the two must agree: owned or reached means no lock
            // and white, anything else means the lock and grey.
            EXPECT_EQ(!has, Locked(tile)) << c.name << " " << what;
            const Color white{1.0f, 1.0f, 1.0f, 1.0f};
            EXPECT_EQ(has ? white : grey, Colour(tile)) << c.name << " " << what;
        };
        for (std::size_t i = 0; i < c.owned.size(); ++i)
            expectMark(m_Popup->itemTiles->get_Item(static_cast<std::int32_t>(i)), c.owned[i],
                       "item " + std::to_string(i));
        for (std::size_t i = 0; i < c.tracks.size(); ++i)
        {
            const auto index = static_cast<std::int32_t>(i);
            expectMark(m_Popup->goalTilesA->get_Item(index), c.tracks[i].goalA,
                       "goal A " + std::to_string(i));
            expectMark(m_Popup->goalTilesB->get_Item(index), c.tracks[i].goalB,
                       "goal B " + std::to_string(i));
        }
        // The popup is hidden while its scene still exists, then the tweens are killed, and only
        // then are the objects unloaded that those tweens act on.
        m_Popup->Hide(false, 2.0f);
        KillTweens();
        UnloadScene();
    }
}

TEST_F(CollectionPopupTest,
       TheCounterCountsUpToTheStatisticAndTheCurrencyStatisticsCarryTheirGlyphs)
{
    BuildAll({true}, {{false, false}}, 4);
    // The statistics are set after the stores are built but before the open, so the popup finds
    // them in place whenever it reads them.
    PlayerRecord* player = m_Players->data;
    player->counterStat = 1500.0f;
    player->stat1 = 12.0f;
    player->stat2 = 3456.0f;
    player->stat3 = 7;
    player->totalNotePoints = 2500.0f;
    player->totalBonusPoints = 40.0f;
    OpenAndBuild();
    m_Popup->Show(1.6f);
    // No time has run since the Show, so the label must already hold the count's start and not an
    // old or empty text.
    EXPECT_EQ(Number("0"), Utf8(m_Popup->counterLabel->get_text()));
    RunSeconds(0.4);
    // At 0.4 s the exact value depends on the tween's easing, so only the range is checked. The
    // label is compared with the very value read here, formatted as a whole number with group
    // separators.
    const float midway = m_Popup->counterValue;
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1500.0f);
    EXPECT_EQ(Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptToString(midway, "N0"))),
              Utf8(m_Popup->counterLabel->get_text()))
        << "the label follows the tweened value";
    // Together with the first wait this makes 1.1 s, by which the count has reached its end
    // exactly, with no rounding left over.
    RunSeconds(0.7);
    EXPECT_EQ(1500.0f, m_Popup->counterValue);
    EXPECT_EQ(Number("1,500"), Utf8(m_Popup->counterLabel->get_text()));

    // The labels follow the order stat1, stat2, stat3, note points, bonus points. Only the last
    // two start with a currency glyph, which is put in front of the encoded digits and isn't
    // encoded itself.
    const std::string stats[] = {Number("12"), Number("3,456"), Number("7"),
                                 Utf8(GlyphOffsetEncoder::GlyphText50000()) + Number("2,500"),
                                 Utf8(GlyphOffsetEncoder::GlyphText50001()) + Number("40")};
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(stats[i], Utf8(m_Popup->statLabels->At(i)->get_text())) << i;
    // The expected strings above come from the same glyph helpers as the popup's, so the two code
    // points are checked here as plain numbers too.
    EXPECT_EQ(static_cast<char16_t>(50000), m_Popup->statLabels->At(3)->get_text()->get_Chars(0));
    EXPECT_EQ(static_cast<char16_t>(50001), m_Popup->statLabels->At(4)->get_text()->get_Chars(0));
    // The player's rank alone.
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(i == 2, m_Popup->rankBadges->At(i)->get_gameObject()->get_activeSelf()) << i;
}

TEST_F(CollectionPopupTest, AShowBeforeTheGridsExistRaisesNothingAndTheGridsAreMarkedOnceBuilt)
{
    BuildAll({true, false}, {{true, false}}, 10);
    m_Popup->Open();
    RunSeconds(0.2);
    {
        // The capture lives only for the Show. The search leaves out the first letter so that it
        // finds both "Exception" and "exception".
        ReportCapture capture;
        m_Popup->Show(1.6f);
        for (const std::string& message : capture.Messages())
            EXPECT_EQ(std::string::npos, message.find("xception")) << message;
    }
    EXPECT_EQ("", Utf8(m_Popup->itemCountLabel->get_text())) << "no counts before the grids";
    EXPECT_EQ(7.0f, Y(m_Popup->goalCountLabelA)) << "no layout before the grids";
    // This makes 0.8 s since the open but just 0.6 s since the Show, so the grids appear in time
    // only if the delay runs from the open. No second Show follows: the build itself has to fill
    // in the counts, marks and layout checked below.
    RunSeconds(0.6);
    ASSERT_EQ(2, m_Popup->itemTiles->get_Count());
    EXPECT_EQ(Count("1", "2"), Utf8(m_Popup->itemCountLabel->get_text()));
    EXPECT_EQ(Count("1", "1"), Utf8(m_Popup->goalCountLabelA->get_text()));
    EXPECT_FALSE(Locked(m_Popup->itemTiles->get_Item(0)));
    EXPECT_TRUE(Locked(m_Popup->itemTiles->get_Item(1)));
    // Two items make a single row at -510, so the label stands at -590.
    EXPECT_EQ(-510.0f - 80.0f, Y(m_Popup->goalCountLabelA));
}

TEST_F(CollectionPopupTest, AHideWithinTheDelayDropsThePendingBuildWhichStartsAgain)
{
    // Three tiles are just enough for one build of one item and two goal tiles. An empty pool at
    // the end, with one item tile in the grid, means that the tiles were taken once.
    BuildAll({false}, {{false, false}}, 3);
    m_Popup->Open();
    RunSeconds(0.1);
    m_Popup->Show(1.6f);
    m_Popup->Hide(false, 2.0f);
    // The wait is counted from the hide and covers a whole delay, so a build that starts over at
    // the hide has finished by now.
    RunSeconds(0.75);
    EXPECT_TRUE(m_Popup->tilesBuilt) << "built while the popup stays open";
    EXPECT_EQ(1, m_Popup->itemTiles->get_Count());
    EXPECT_EQ(0, Parked());
}

TEST_F(CollectionPopupTest, NoTilesOrAPoolShortOfTilesEndEachGridThatAsksTooMuchWithOneError)
{
    // No items and no tracks: no tiles, counts of 0 out of 0.
    BuildAll({}, {}, 0);
    // With nothing to place, the build must still count as done.
    OpenAndBuild();
    m_Popup->Show(1.6f);
    EXPECT_TRUE(m_Popup->tilesBuilt);
    EXPECT_EQ(Count("0", "0"), Utf8(m_Popup->itemCountLabel->get_text()));
    EXPECT_EQ(Count("0", "0"), Utf8(m_Popup->goalCountLabelB->get_text()));
    m_Popup->Hide(false, 2.0f);
    KillTweens();
    UnloadScene();

    // Five items and two tracks over six tiles: grid 2 ends after one, grid
    // 3 has none; each short grid is named once.
    BuildAll({true, true, false, false, true}, {{true, true}, {true, true}}, 6);
    // The capture begins after the scene is built, so it holds only what the open, the build and
    // the later Show report.
    ReportCapture capture;
    OpenAndBuild();
    // Six tiles are handed out in grid order: five to the items, the last one to the first goal
    // grid, none to the second.
    EXPECT_EQ(5, m_Popup->itemTiles->get_Count());
    EXPECT_EQ(1, m_Popup->goalTilesA->get_Count());
    EXPECT_EQ(0, m_Popup->goalTilesB->get_Count());
    EXPECT_EQ(0, capture.CountContaining("grid ItemGrid"));
    // One message per grid, however many tiles it lacks: grid A is short by one tile and grid B by
    // two.
    EXPECT_EQ(1, capture.CountContaining("no more tiles for the grid GoalGridA"));
    EXPECT_EQ(1, capture.CountContaining("no more tiles for the grid GoalGridB"));
    m_Popup->Show(1.6f);
    EXPECT_EQ(Count("3", "5"), Utf8(m_Popup->itemCountLabel->get_text()));
    // Both tracks have both goals, yet grid A counts 1 and grid B counts 0, because only tiles
    // that were built are counted. The total is still the number of tracks.
    EXPECT_EQ(Count("1", "2"), Utf8(m_Popup->goalCountLabelA->get_text()))
        << "the tiles that exist";
    EXPECT_EQ(Count("0", "2"), Utf8(m_Popup->goalCountLabelB->get_text()));
    EXPECT_EQ(0, capture.CountContaining("xception"));
}

TEST_F(CollectionPopupTest, AShowOpensTheBackdropPanelAndSlidesTheContentAHideUndoesBoth)
{
    BuildAll({true}, {{false, false}}, 3);
    OpenAndBuild();
    m_Popup->Show(1.6f);
    EXPECT_TRUE(m_Scene->isOpen);
    EXPECT_TRUE(m_Scene->sceneRoot->get_activeSelf());
    // No time is run after the Show or after the Hide, so both positions are the ones the content
    // takes at once.
    EXPECT_EQ(V(0.0f, -300.0f), m_Popup->content->get_anchoredPosition());
    m_Popup->Hide(false, 2.0f);
    EXPECT_FALSE(m_Scene->isOpen);
    EXPECT_FALSE(m_Scene->sceneRoot->get_activeSelf());
    EXPECT_EQ(V(0.0f, 0.0f), m_Popup->content->get_anchoredPosition());

    // Through the dispatcher's row: the same show.
    EXPECT_EQ(m_Popup, PopupDispatcher::Show(PopupType::Collection));
    EXPECT_TRUE(m_Scene->sceneRoot->get_activeSelf());
    m_Popup->Hide(false, 2.0f);
}

// The boot's content pools over three items and four songs: the three
// collection entries share the tile prefab, so the first entry's list holds
// the item pictures, the covers and the placeholders in that order, and the
// grids take them so.
TEST_F(CollectionPopupTest,
       TheBootsContentPoolsGiveGridOneThePicturesGridTwoTheCoversGridThreeThePlaceholders)
{
    // The textures upload to a device, which stays for the textures the
    // engine frees after the last test.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    // Four tracks, to match the four songs below: grid 2 and grid 3 ask for one tile per track,
    // and the pool builds one cover and one placeholder per song.
    BuildStores({true, false, true},
                {{false, false}, {false, false}, {false, false}, {false, false}});
    BuildPopup();
    // The popup must exist and have its tile prefab before the content pools are built, since the
    // three collection entries are checked to hold this very prefab.
    m_Popup->tilePrefab = NewTilePrefab();

    auto* catalog = ScriptNew<ContentCatalog>();
    catalog->namedGroups = ScriptNew<RecordList<CatalogGroup*>>();
    catalog->songGroups = ScriptNew<RecordList<CatalogGroup*>>();
    auto* items = ScriptNew<CatalogGroup>();
    items->name = ContentKeys::ItemGroupName.Get();
    items->entries = ScriptNew<RecordList<CatalogEntry*>>();
    // An entry's value names the bundle that the key is to be loaded from; the strings given here
    // are the ones that come back in askedBundles.
    auto addEntry = [](CatalogGroup* group, String* key, const char* bundle)
    {
        auto* entry = ScriptNew<CatalogEntry>();
        entry->key = key;
        entry->text = ORVIX_STR("local");
        entry->value = ScriptStringNew(bundle);
        group->entries->Add(entry);
    };
    // The bundle of the listed textures. The placeholder is expected to be looked up in it, as the
    // last of the asks.
    addEntry(items, ContentKeys::TextureBundleKey.Get(), "textures");
    // The theme effects come after the tiles; their prefabs are not this test's.
    addEntry(items, ContentKeys::ItemVariantBundleKey.Get(), "variants");
    catalog->namedGroups->Add(items);
    m_Boot->catalog = catalog;
    m_Boot->dataTable3->placeholderTexture = ORVIX_STR("placeholder");
    m_Boot->dataTable0 = ScriptNew<SongTable>();
    m_Boot->dataTable0->songs = ScriptNew<RecordList<SongRecord*>>();

    GameObject* holder = Keep(Make("Pool", nullptr, false));
    // itemEntries is left unset, unlike in BuildPool: filling it is the work of BuildContentPools.
    auto* pool = holder->AddComponent<TexturePool>();
    pool->generalEntries = ScriptArrayNew<PoolEntry*>(0);
    pool->textures = ScriptNew<System::Collections::Generic::List<OrvixEngine::Texture2D*>>();
    pool->askedBundles = ScriptNew<System::Collections::Generic::List<String*>>();
    auto addTexture = [&](String* name)
    {
        // Two wide and four high, so that a sprite with its sides swapped or cut to a square would
        // show in the size checks at the end.
        auto* texture = ScriptNew<OrvixEngine::Texture2D>(2, 4);
        texture->set_name(name);
        pool->textures->Add(texture);
    };
    const char* itemNames[] = {"ItmComet", "ItmViper", "ItmNova"};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        RacerItem* item = m_Boot->dataTable3->racers->get_Item(i);
        item->name = ScriptStringNew(itemNames[i]);
        // The item's name is the key for its bundle, while the texture is registered under the
        // picture name derived from it: ItmComet is looked up in item-ItmComet and gives
        // PictureComet.
        addEntry(items, item->name, (std::string("item-") + itemNames[i]).c_str());
        addTexture(BootLoader::ItemPictureName(item->name));
    }
    for (std::int32_t level = 1; level <= 4; ++level)
    {
        auto* song = ScriptNew<SongRecord>();
        // The song and its catalogue group must bear the same name, as this is what leads from a
        // song to the bundle of its cover.
        song->name = String::Concat(ContentKeys::SongGroupPrefix.Get(), level);
        song->assets = ScriptNew<SongAssets>();
        song->assets->textureName = String::Concat("Cover", level);
        m_Boot->dataTable0->songs->Add(song);
        auto* group = ScriptNew<CatalogGroup>();
        group->name = song->name;
        group->entries = ScriptNew<RecordList<CatalogEntry*>>();
        addEntry(group, ContentKeys::SongBundleKey.Get(),
                 ("music" + std::to_string(level)).c_str());
        catalog->songGroups->Add(group);
        addTexture(song->assets->textureName);
    }
    addTexture(ORVIX_STR("placeholder"));
    // Activated only when the textures, the songs and the catalogue are complete, and before the
    // pools are built.
    holder->SetActive(true);

    ReportCapture capture;
    pool->BuildContentPools();
    EXPECT_EQ(0, capture.CountContaining("for the collection tile"));
    EXPECT_EQ(0, capture.CountContaining("no placeholder texture"));
    ASSERT_NE(nullptr, pool->itemEntries);
    // At least three, not exactly three: the tile entries come first and others may follow them.
    ASSERT_GE(pool->itemEntries->Length(), 3);
    std::vector<std::pair<std::string, int>> entries;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Popup->tilePrefab, pool->itemEntries->At(i)->prefab);
        entries.emplace_back(Utf8(pool->itemEntries->At(i)->key), pool->itemEntries->At(i)->count);
    }
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{
                  {"CollectionItems", 3}, {"CollectionCovers", 4}, {"CollectionPlaceholders", 4}}),
              entries);
    // 3 + 4 + 4 = 11. The entries share one prefab, so their tiles gather in the first list, and
    // the lists of the second and third entries stay empty.
    EXPECT_EQ(11, pool->itemFree->At(0)->get_Count()) << "every tile in the first entry's list";
    EXPECT_EQ(0, pool->itemFree->At(1)->get_Count());
    EXPECT_EQ(0, pool->itemFree->At(2)->get_Count());
    // Pictures from each item's bundle, covers from each song's, the
    // placeholder from the listed textures' bundle.
    std::vector<std::string> asked;
    for (String* bundle : *pool->askedBundles)
        asked.push_back(Utf8(bundle));
    // Eight asks for eleven tiles: one for each item and each song, and a single one for the
    // placeholder that four tiles share.
    EXPECT_EQ((std::vector<std::string>{"item-ItmComet", "item-ItmViper", "item-ItmNova", "music1",
                                        "music2", "music3", "music4", "textures"}),
              asked);

    // The grids use up all eleven tiles. If they were taken from the end of the list, grid 1 would
    // show placeholders instead of the item pictures.
    OpenAndBuild();
    auto shown = [](GameObject* tile)
    {
        OrvixEngine::Sprite* sprite =
            tile->GetComponent<OrvixEngine::UI::Image>()->get_overrideSprite();
        // A tile without a sprite is reported as "none", so a missing picture shows up as a failed
        // comparison and not as a crash.
        return sprite != nullptr ? Utf8(sprite->get_texture()->get_name()) : std::string("none");
    };
    std::vector<std::string> grid1, grid2, grid3;
    for (GameObject* tile : *m_Popup->itemTiles)
        grid1.push_back(shown(tile));
    for (GameObject* tile : *m_Popup->goalTilesA)
        grid2.push_back(shown(tile));
    for (GameObject* tile : *m_Popup->goalTilesB)
        grid3.push_back(shown(tile));
    EXPECT_EQ((std::vector<std::string>{"PictureComet", "PictureViper", "PictureNova"}), grid1);
    EXPECT_EQ((std::vector<std::string>{"Cover1", "Cover2", "Cover3", "Cover4"}), grid2);
    EXPECT_EQ(std::vector<std::string>(4, "placeholder"), grid3);
    OrvixEngine::Sprite* whole = m_Popup->itemTiles->get_Item(0)
                                     ->GetComponent<OrvixEngine::UI::Image>()
                                     ->get_overrideSprite();
    // The sprite's rectangle equals the size of the texture, so the picture is shown whole.
    EXPECT_EQ(2.0f, whole->get_rect().width);
    EXPECT_EQ(4.0f, whole->get_rect().height);
}
} // namespace
