// The song carousel and its track details in the game tests' engine, over
// three tracks (the first free, the second locked with a price, the third
// unlocked in mode 1 with its unlock not shown yet): the details' price and
// playability with and without the test mode, the count restarted by a new
// focus, a best of 0, a purchase short of the second currency; the strip's
// active window, its ends without a sound, the unlock mark shown once and
// kept across a restart by the save store, no current track, an unlock
// event, a confirmation on a locked and on a free track, and the way out
// of the carousel by the two flags.
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tween.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressFeedback.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameAudioSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"
#include "tests/Scripts/Game/Support/ScriptRaises.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SongCarouselTests
{
using namespace KelvandorTests;
using namespace Kelvandor;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using Strings = std::vector<std::string>;

// A state that only notes that it was entered.
struct CarouselProbeState : GameState
{
    // The bodies stay empty: the leaving test reads the flow's currentState and its stateId after
    // the click, so the state itself has nothing to do.
    void Prepare_Impl() {}
    void Enter_Impl() {}
    void Exit_Impl() {}
};

ORVIX_SCRIPT_CLASS(CarouselProbeState, "KelvandorCarouselTests.dll", "KelvandorCarouselTests")
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, Enter, Exit);
}

// One row of the fixture. The tests fill it by position, so a new or moved field shifts the values
// of the rows below without a compile error wherever the types still convert. BuildStores spreads
// a row over the progress record, the inventory's good and the saved result of mode 1.
struct TrackSetup
{
    bool owned;
    // The screen opens at the track with this flag; the default rows set it on none, which gives
    // the case without a current track.
    bool selected;
    // Goes to the progress record as it is and to the inventory's good cut to a whole number, so a
    // fraction here would make the two differ.
    float price;
    // Written to the mode 1 result alone. The mode 0 result is unlocked for every track, so a
    // locked track in these tests is one locked in mode 1.
    bool unlocked;
    bool unlockShown;
    float bestScore;
    bool fullCombo;
};

// SetUp prepares the globals and the event log but no scene. A test then calls BuildAll, or
// BuildStores and BuildDetails when it needs no strip. The order matters: BuildPool counts its
// items from the tracks BuildStores kept, and BuildScreen takes the object of the panel
// BuildDetails made.
class SongCarouselTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The listener table is static and outlives a test, so it is emptied before the recorders
        // below are added; a listener left from before would otherwise run on this test's events.
        EventMessengerTable::listeners->Clear();
        SetPreferenceStore(&m_Prefs);
        RaceContext::mode = 1;
        RaceContext::carouselInputOn = true;
        // Both notices start empty, so a handler that a test finds here later was put there by the
        // screen under test, and a null after Close means that the screen took it away.
        InputEvents::onBeforeLaneLeft = nullptr;
        InputEvents::onBeforeLaneRight = nullptr;
        m_Sound.Start(kSoundThemeFolder);
        // A fatal assertion inside Start leaves Start alone and not SetUp, so the failure is asked
        // for here before the sound is used.
        ASSERT_FALSE(HasFatalFailure());
        m_Audio = MakeGameAudio(Keep(Make("Audio", nullptr, false)), m_Sound);

        m_Controller = Keep(Make("Race", nullptr, false))->AddComponent<RaceController>();
        // The green part, 0.6, is read back from the burst's colour in the confirmation test; a
        // change here must be made there too.
        m_Controller->selectColour = Color{0.2f, 0.6f, 1.0f, 1.0f};
        RaceContext::raceController = m_Controller;

        // The three recorders write to one log, which therefore keeps the order between different
        // events, as in focus(1), shown(False), settled(1).
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<std::int32_t>::AddListener(
            EventNames::CarouselIndexEvent(),
            NewRecorder("focus", m_Log)->Callback<std::int32_t>());
        EventMessenger<std::int32_t>::AddListener(
            EventNames::CarouselSettledEvent(),
            NewRecorder("settled", m_Log)->Callback<std::int32_t>());
        EventMessenger<bool>::AddListener(EventNames::ItemShown(),
                                          NewRecorder("shown", m_Log)->Callback<bool>());
    }

    void TearDown() override
    {
        // The kept sequences would reach the destroyed objects in the next test.
        if (m_Screen != nullptr && m_Screen->showSequence != nullptr)
            m_Screen->showSequence->Kill();
        // The details keep a sequence of their own, apart from the screen's, and a test may build
        // the details without a screen, so each pointer is checked by itself.
        if (m_Details != nullptr && m_Details->detailSequence != nullptr)
            m_Details->detailSequence->Kill();
        EventMessengerTable::listeners->Clear();
        InputEvents::onBeforeLaneLeft = nullptr;
        InputEvents::onBeforeLaneRight = nullptr;
        // These statics point to objects of this test's scene. They are cleared so that the next
        // test, which may build fewer stores, finds null and not an object that is gone.
        RaceContext::raceController = nullptr;
        RaceContext::mode = 0;
        BootLoader::instance = nullptr;
        ProgressManager::Instance = nullptr;
        SaveStore::Instance = nullptr;
        PlayerStore::Instance = nullptr;
        PrefabPool::instance = nullptr;
        SongCarouselScreen::instance = nullptr;
        GameFlow::instance = nullptr;
        GameScriptTest::TearDown();
        GameAudio::instance = nullptr;
        m_Sound.Stop();
        // The preference store is a member of the fixture and is destroyed with it, so the global
        // pointer to it has to be dropped here at the latest.
        SetPreferenceStore(nullptr);
    }

    // The three tracks of the fixture, or `tracks` as given.
    void BuildStores(std::vector<TrackSetup> tracks = {
                         {true, false, 0.0f, false, true, 1000.0f, false},
                         {false, false, 300.0f, false, false, 0.0f, false},
                         {false, false, 500.0f, true, false, 600.0f, true}})
    {
        // Kept for BuildPool, which makes one pooled item for each row.
        m_Tracks = tracks;
        auto* catalogue = ScriptNew<ShopCatalogue>();
        catalogue->tracks = ScriptNew<RecordList<TrackItem*>>();
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        // The catalogue is handed over while still empty; the racer and the tracks added further
        // down reach the boot loader through the same object.
        m_Boot->dataTable3 = catalogue;
        BootLoader::instance = m_Boot;

        m_Progress = Keep(Make("Progress", nullptr, false))->AddComponent<ProgressManager>();
        m_Progress->data = ScriptNew<ProgressData>();
        m_Progress->data->tracks = ScriptNew<RecordList<ItemRecord*>>();
        m_Progress->inventory = ScriptNew<VirtualInventory>();
        ProgressManager::Instance = m_Progress;
        // The racer the hide selects again.
        catalogue->racers = ScriptNew<RecordList<RacerItem*>>();
        auto* racer = ScriptNew<RacerItem>();
        racer->id = ScriptStringNew("racer_1");
        catalogue->racers->Add(racer);
        m_Progress->data->racers = ScriptNew<RecordList<RacerRecord*>>();
        auto* racerRecord = ScriptNew<RacerRecord>();
        // The record takes the catalogue racer's id, so that the two can be matched by id, and is
        // marked as owned.
        racerRecord->id = racer->id;
        racerRecord->owned = true;
        m_Progress->data->racers->Add(racerRecord);

        m_Saves = Keep(Make("Saves", nullptr, false))->AddComponent<SaveStore>();
        m_Saves->data = ScriptNew<TrackSaveData>();
        m_Saves->data->entries = ScriptNew<RecordList<TrackEntry*>>();
        SaveStore::Instance = m_Saves;

        m_Players = Keep(Make("Players", nullptr, false))->AddComponent<PlayerStore>();
        m_Players->data = ScriptNew<PlayerRecord>();
        PlayerStore::Instance = m_Players;

        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            const TrackSetup& t = tracks[i];
            // Names count from 1 while indices count from 0: the row at index 2 becomes track_3,
            // Song Title 3 and Level3, and its saved result is Record(3).
            const std::string number = std::to_string(i + 1);
            auto* song = ScriptNew<TrackItem>();
            song->id = ScriptStringNew(("track_" + number).c_str());
            song->title = ScriptStringNew(("Song Title " + number).c_str());
            song->artist = ScriptStringNew(("The Artist " + number).c_str());
            catalogue->tracks->Add(song);

            auto* entry = ScriptNew<ItemRecord>();
            // The catalogue entry, the progress record and the inventory's good share one id. That
            // id ties the three together, so a purchase in the inventory can be asked for by the
            // track's id.
            entry->id = song->id;
            entry->owned = t.owned;
            entry->selected = t.selected;
            entry->price = t.price;
            m_Progress->data->tracks->Add(entry);

            auto* good = ScriptNew<VirtualGood>();
            good->itemId = song->id;
            good->currencyId = EconomyConstants::CurrencyBId();
            good->price = static_cast<std::int32_t>(t.price);
            m_Progress->inventory->goods->Add(good);

            auto* saved = ScriptNew<TrackEntry>();
            saved->name = ScriptStringNew(("Level" + number).c_str());
            saved->record0 = ScriptNew<TrackResult>();
            // Mode 0 is open for every track. A strip that read the wrong mode's result would find
            // no locked track, and the dimmed second item would show it.
            saved->record0->unlocked = true;
            saved->record1 = ScriptNew<TrackResult>();
            saved->record1->unlocked = t.unlocked;
            saved->record1->unlockShown = t.unlockShown;
            saved->record1->bestScore = t.bestScore;
            saved->record1->fullCombo = t.fullCombo;
            m_Saves->data->entries->Add(saved);
        }
        auto* pack = ScriptNew<CurrencyPack>();
        pack->itemId = ScriptStringNew("pack_currency_second_small");
        pack->givenCurrencyId = EconomyConstants::CurrencyBId();
        // The inventory's one pack gives 1000 of the same currency that the tracks are priced in,
        // more than the dearest default track at 500.
        pack->currencyAmount = 1000;
        m_Progress->inventory->packs->Add(pack);
    }

    // Adds a RectTransform to every child, which callers then fetch without a check. The parent
    // must not be null. The child is not passed to Keep, as it hangs below an object that already
    // is.
    GameObject* Child(const char* name, GameObject* parent, bool active = true)
    {
        GameObject* child = Make(name, parent->get_transform(), active);
        child->AddComponent<RectTransform>();
        return child;
    }

    // The content pool with one list item per track, as the boot builds it.
    void BuildPool()
    {
        GameObject* prefab = Keep(Make("TrackListItem", nullptr, false));
        prefab->AddComponent<RectTransform>();
        prefab->AddComponent<OrvixEngine::UI::Image>();
        // The mark starts inactive in the prefab and so in its copies; a mark found active later
        // was switched on by the screen.
        Child("UnlockMark", prefab, false);
        GameObject* holder = Keep(Make("Pool", nullptr, false));
        m_Pool = holder->AddComponent<PrefabPool>();
        m_Pool->generalEntries = ScriptArrayNew<PoolEntry*>(0);
        m_Pool->itemEntries = ScriptArrayNew<PoolEntry*>(1);
        auto* entry = ScriptNew<PoolEntry>();
        // The pool entry uses the screen's own name for its item prefab, so the key cannot drift
        // from the one the screen defines.
        entry->key = SongCarouselScreen::ItemPrefabName();
        entry->prefab = prefab;
        entry->count = static_cast<std::int32_t>(m_Tracks.size());
        m_Pool->itemEntries->At(0) = entry;
        holder->SetActive(true);
        for (std::size_t i = 0; i < m_Tracks.size(); ++i)
        {
            GameObject* copy = OrvixEngine::Object::Instantiate(prefab);
            // The copy gets the prefab's exact name before the pool takes it, whatever name
            // Instantiate gave it.
            copy->set_name(prefab->get_name());
            m_Pool->DespawnContent(copy);
        }
    }

    // The owner is made inactive and switched on in the last step, so the panel has its references
    // by the time it becomes active. Title, price and lock cover start inactive, which lets the
    // tests see the panel switch them on.
    void BuildDetails()
    {
        GameObject* owner = Keep(Make("Details", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Details = owner->AddComponent<TrackDetailPanel>();
        m_Details->trackTitleText =
            Child("Title", owner, false)->AddComponent<OrvixEngine::UI::Text>();
        m_Details->bestValueText = Child("Best", owner)->AddComponent<OrvixEngine::UI::Text>();
        m_Details->completionBadge =
            Child("Badge", owner)->AddComponent<OrvixEngine::CanvasGroup>();
        GameObject* price = Child("Price", owner, false);
        price->AddComponent<OrvixEngine::UI::Image>();
        m_Details->priceTag = ScriptNew<TrackPriceTag>();
        m_Details->priceTag->buyButton = price->AddComponent<OrvixEngine::UI::Button>();
        m_Details->priceTag->priceElement = price;
        GameObject* group = Child("PriceGroup", price);
        auto* feedback = price->AddComponent<PressFeedback>();
        // The press travel first points at the price object itself. The details test expects it at
        // PriceGroup, the parent of the price text, once a price is shown, so the panel must have
        // set it anew.
        feedback->target = price->GetComponent<RectTransform>();
        m_Details->priceText = Child("PriceText", group)->AddComponent<OrvixEngine::UI::Text>();
        m_Details->lockCover = Child("Lock", owner, false)->AddComponent<OrvixEngine::UI::Image>();
        // The cover starts fully transparent, so an alpha of 1 in a test comes from the panel's
        // own fade and not from this setup.
        m_Details->lockCover->set_color(Color{0.7f, 0.1f, 0.1f, 0.0f});
        owner->SetActive(true);
    }

    // Needs m_Details from BuildDetails, which it reads without a check. As with the details, the
    // owner is switched on last, after the references are set.
    void BuildScreen()
    {
        GameObject* owner = Keep(Make("Carousel", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Screen = owner->AddComponent<SongCarouselScreen>();
        GameObject* root = Child("Root", owner);
        GameObject* content = Child("Content", root);
        m_Screen->rootObject = root;
        m_Screen->contentObject = content;
        // The header starts directly below the owner; the show test expects it as the first child
        // of the screen container, so the move is the screen's work.
        m_Screen->headerObject = Child("Header", owner)->GetComponent<RectTransform>();
        m_Screen->screenContainer = content->GetComponent<RectTransform>();
        m_Screen->parkContainer = Child("Park", root)->GetComponent<RectTransform>();
        m_Screen->itemsRoot = Child("Strip", content);
        m_Screen->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        m_Screen->confirmObject = Child("Confirm", content, false);
        GameObject* burst = Keep(Make("Burst", nullptr, false));
        burst->AddComponent<RectTransform>();
        burst->AddComponent<OrvixEngine::UI::Image>();
        m_Screen->selectEffectPrefab = burst;
        m_Screen->selectEffectStyle = 3;
        m_Screen->detailPanelObject = m_Details->get_gameObject();
        owner->SetActive(true);
    }

    // An empty list stands for the three default tracks, so a strip without tracks cannot be built
    // through this method.
    void BuildAll(std::vector<TrackSetup> tracks = {})
    {
        if (tracks.empty())
            BuildStores();
        else
            BuildStores(tracks);
        BuildPool();
        BuildDetails();
        BuildScreen();
    }

    // Valid after Open, which fills the items; the helpers below build on it with the same index,
    // counted from 0.
    GameObject* Item(int i) { return m_Screen->items->get_Item(i); }
    float ItemAlpha(int i)
    {
        return Item(i)->GetComponent<OrvixEngine::UI::Image>()->get_color().a;
    }
    GameObject* Mark(int i)
    {
        return Item(i)
            ->get_transform()
            ->Find(SongCarouselScreen::UnlockMarkName())
            ->get_gameObject();
    }
    float StripX()
    {
        return m_Screen->itemsRoot->GetComponent<RectTransform>()->get_anchoredPosition().x;
    }
    // Takes the track's number counted from 1 and reads mode 1: Record(3) belongs to the item at
    // index 2.
    TrackResult* Record(int number) { return m_Saves->GetRecord(1, number); }
    // Empties the log as it reads it, so each call returns what came since the last one; tests
    // also call it just to drop events they do not check.
    Strings Take()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }
    // The sounds asked for since the last call, by sound number (3, 5, 6, 7).
    std::vector<int> Sounds()
    {
        std::vector<int> heard;
        for (const auto& [clip, playing] : TakeGivenClips(m_Audio, m_Sound))
        {
            (void)playing;
            const std::pair<OrvixEngine::AudioClip*, int> known[] = {{m_Audio->sound3Clip, 3},
                                                                     {m_Audio->sound5Clip, 5},
                                                                     {m_Audio->sound6Clip, 6},
                                                                     {m_Audio->sound7Clip, 7}};
            // A clip that is none of the four is passed over, so an empty result speaks for these
            // four sounds and not for every clip.
            for (const auto& [candidate, number] : known)
            {
                if (candidate == clip)
                    heard.push_back(number);
            }
        }
        return heard;
    }
    static std::string Utf8(System::String* text) { return ScriptStringToUTF8(text); }

    // Belongs to the fixture and not to the scene, so its values survive UnloadScene; the restart
    // test depends on that.
    MemoryPreferences m_Prefs;
    ManualAudio m_Sound;
    GameAudio* m_Audio = nullptr;
    CallLog* m_Log = nullptr;
    std::vector<TrackSetup> m_Tracks;
    BootLoader* m_Boot = nullptr;
    ProgressManager* m_Progress = nullptr;
    SaveStore* m_Saves = nullptr;
    PlayerStore* m_Players = nullptr;
    RaceController* m_Controller = nullptr;
    PrefabPool* m_Pool = nullptr;
    // Plain pointers that UnloadScene does not reset. TearDown reads through this one and the
    // next, so a test that unloads the scene must build both again or set them to null.
    TrackDetailPanel* m_Details = nullptr;
    SongCarouselScreen* m_Screen = nullptr;
};

// --- The track details ---

struct DetailCase
{
    const char* name;
    bool testMode;
    int index;
    // Compared with what Fill returns and also with the flag in the shown event, which must agree.
    bool playable;
    bool priced;
    // The lock cover's alpha once its fades are over (0.6 s).
    float coverAlpha;
};

// The cases share one panel, so each begins from what the one before left. The same locked track 2
// appears twice: outside the test mode it is refused with a price of 300, and in it it is playable
// without a price, while its cover stays at 1.
TEST_F(SongCarouselTest, DetailsShowThePriceOnlyOnALockedTrackThatIsNotFreeOutsideTheTestMode)
{
    BuildStores({{true, false, 0.0f, false, true, 1000.0f, false},
                 {false, false, 300.0f, false, false, 0.0f, false},
                 {false, false, 500.0f, true, false, 600.0f, true}});
    BuildDetails();
    const DetailCase cases[] = {
        // Free and locked in the mode: playable, no price; the cover follows the free flag.
        {"free, record locked", false, 0, true, false, 0.0f},
        {"locked with a price", false, 1, false, true, 1.0f},
        {"unlocked in the mode", false, 2, true, false, 0.0f},
        // The test mode drops every price; the cover still follows the lock.
        {"test mode: free", true, 0, true, false, 0.0f},
        {"test mode: locked", true, 1, true, false, 1.0f},
        {"test mode: unlocked", true, 2, true, false, 0.0f},
    };
    m_Details->Open();
    // Lets the opening run before the first case, so that the scales and alphas read below come
    // from the focus and not from a half-played opening.
    RunSeconds(0.6);
    for (const DetailCase& c : cases)
    {
        m_Controller->testMode = c.testMode;
        // Cleared right before Fill, so the single shown text expected next can only be Fill's
        // own.
        m_Log->Clear();
        EXPECT_EQ(c.playable, m_Details->Fill(c.index)) << c.name;
        EXPECT_EQ((Strings{c.playable ? "shown(True)" : "shown(False)"}), Take()) << c.name;
        m_Details->OnTrackFocused(c.index);
        Take();
        RunSeconds(0.6);
        OrvixEngine::GameObject* price = m_Details->priceTag->priceElement;
        const float buyScale = m_Details->priceTag->buyButton->get_transform()->get_localScale().x;
        if (c.priced)
        {
            EXPECT_TRUE(price->get_activeSelf()) << c.name;
            EXPECT_FLOAT_EQ(1.0f, buyScale) << c.name;
            // The expected text goes through the same encoder as the panel's, so the test fixes
            // the layout, the amount, a space and the marker, and not the glyph values.
            const std::string expected =
                Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew("300"))) + " " +
                Utf8(GlyphOffsetEncoder::MarkerGlyph());
            EXPECT_EQ(expected, Utf8(m_Details->priceText->get_text())) << c.name;
            // The press travel moves the price line's holder.
            EXPECT_EQ(
                m_Details->priceText->get_transform()->get_parent(),
                static_cast<OrvixEngine::Transform*>(price->GetComponent<PressFeedback>()->target))
                << c.name;
        }
        else
        {
            // Without a price the button's scale is what counts: it must have shrunk to 0. Whether
            // the price object is still active is left open here.
            EXPECT_FLOAT_EQ(0.0f, buyScale) << c.name;
        }
        EXPECT_FLOAT_EQ(c.coverAlpha, m_Details->lockCover->get_color().a) << c.name;
        // Ties the object to its alpha: a cover that has faded to 0 must also be switched off, and
        // a visible one must be on.
        EXPECT_EQ(c.coverAlpha > 0.0f, m_Details->lockCover->get_gameObject()->get_activeSelf())
            << c.name;
    }
    m_Controller->testMode = false;
}

TEST_F(SongCarouselTest, DetailsNameTheTrackLowerCasedAndCountTheBestAgainOnEachFocus)
{
    BuildStores();
    BuildDetails();
    m_Details->Open();
    RunSeconds(0.3);
    EXPECT_TRUE(m_Details->trackTitleText->get_gameObject()->get_activeSelf());
    m_Details->OnTrackFocused(0);
    // The catalogue holds Song Title 1 and The Artist 1; the panel lower-cases both, encodes each
    // by itself and puts a line break between them.
    EXPECT_EQ(Utf8(GlyphOffsetEncoder::EncodeRange30000(ScriptStringNew("song title 1"))) + "\n" +
                  Utf8(GlyphOffsetEncoder::EncodeRange30000(ScriptStringNew("the artist 1"))),
              Utf8(m_Details->trackTitleText->get_text()));
    RunSeconds(0.2);
    // The count runs from 0 to 1000. The bounds are wide so that the check proves a count under
    // way without fixing its curve.
    EXPECT_GT(m_Details->displayedValue, 100.0f);
    EXPECT_LT(m_Details->displayedValue, 900.0f);
    // Another focus mid-count starts again from 0 towards the new best.
    m_Details->OnTrackFocused(2);
    EXPECT_FLOAT_EQ(0.0f, m_Details->displayedValue);
    RunSeconds(0.1);
    EXPECT_LT(m_Details->displayedValue, 600.0f);
    // With the 0.1 s before, 0.5 s have passed since the focus, by which time the count must stand
    // exactly on 600 and not near it.
    RunSeconds(0.4);
    EXPECT_FLOAT_EQ(600.0f, m_Details->displayedValue);
    EXPECT_EQ(Utf8(GlyphOffsetEncoder::GlyphText50003()) + " " +
                  Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew("600"))),
              Utf8(m_Details->bestValueText->get_text()));
    EXPECT_FLOAT_EQ(1.0f, m_Details->bestValueText->get_color().a);
    // Track 3 is complete: its badge goes; track 1's is not and pulses in.
    EXPECT_FLOAT_EQ(0.0f, m_Details->completionBadge->get_alpha());
    m_Details->OnTrackFocused(0);
    RunSeconds(0.7);
    // The badge pulses, so its alpha at a given moment is not fixed; the test asks just that it
    // can be seen.
    EXPECT_GT(m_Details->completionBadge->get_alpha(), 0.0f);

    // A best of 0 fades the line out and hides the badge.
    m_Details->OnTrackFocused(1);
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(0.0f, m_Details->bestValueText->get_color().a);
    EXPECT_FLOAT_EQ(0.0f, m_Details->completionBadge->get_alpha());

    // Close rewinds at 3x and hides the badge at once.
    m_Details->OnTrackFocused(0);
    RunSeconds(0.6);
    m_Details->Close();
    EXPECT_FLOAT_EQ(0.0f, m_Details->completionBadge->get_alpha());
    // At three times the speed, 0.5 s rewinds 1.5 s of the sequence, enough to bring the title and
    // the button back to their hidden state.
    RunSeconds(0.5);
    EXPECT_FALSE(m_Details->trackTitleText->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(0.0f, m_Details->priceTag->buyButton->get_transform()->get_localScale().x);
}

// With three tracks the valid indices are 0 to 2, so 3 is the first one past the end and -1 the
// first one below. Each call gives one report, two together, and neither sends a shown event.
TEST_F(SongCarouselTest, DetailsRefuseAnIndexOutsideTheTracksWithOneLine)
{
    BuildStores();
    BuildDetails();
    ReportCapture reports;
    EXPECT_FALSE(m_Details->Fill(3));
    EXPECT_FALSE(m_Details->Fill(-1));
    EXPECT_EQ(2, reports.CountContaining("TrackDetailPanel: no track in the catalogue"));
    EXPECT_EQ(Strings{}, Take());
}

TEST_F(SongCarouselTest, BuyTrackTakesTheSecondCurrencyOnlyWhenItCoversThePrice)
{
    BuildStores();
    BuildDetails();
    VirtualInventory* inventory = m_Progress->inventory;
    System::String* trackId = ScriptStringNew("track_2");
    // Short of the price: nothing is bought and the balance stays. The
    // economy offers the exchange through popup 2, which this scene lacks:
    // the dispatcher's script error (a button's click logs it).
    inventory->SetBalance(EconomyConstants::CurrencyBId(), 100);
    m_Players->data->secondCurrencyCount = 100;
    // BuyTrack takes no index: it buys the track filled last, so Fill has to come first.
    m_Details->Fill(1);
    {
        ReportCapture reports;
        // The buying line is counted although the call raises, which means that it is written
        // before the purchase is tried.
        EXPECT_TRUE(RaisesScript<System::NullReferenceException>([this] { m_Details->BuyTrack(); }));
        EXPECT_EQ(1, reports.CountContaining("TrackDetailPanel: buying track track_2"));
    }
    EXPECT_EQ(0, inventory->GetItemCount(trackId));
    EXPECT_EQ(100, inventory->GetBalance(EconomyConstants::CurrencyBId()));
    // Enough of it: the track is bought for its price.
    inventory->SetBalance(EconomyConstants::CurrencyBId(), 400);
    m_Details->BuyTrack();
    EXPECT_EQ(1, inventory->GetItemCount(trackId));
    // The balance is 400 - 300 = 100, the same figure as after the refused purchase; the item
    // count, 0 there and 1 here, tells the two apart.
    EXPECT_EQ(100, inventory->GetBalance(EconomyConstants::CurrencyBId()));
    // A free track buys nothing.
    m_Details->Fill(0);
    {
        ReportCapture reports;
        m_Details->BuyTrack();
        EXPECT_EQ(0, reports.CountContaining("TrackDetailPanel: buying track"));
    }
}

// --- The strip ---

TEST_F(SongCarouselTest, ShowBuildsTheStripAtTheFirstTrackWhenNoneIsCurrentAndDimsTheLockedOne)
{
    BuildAll();
    // Set to 0 against the fixture's 1, so the mode read after Open shows that opening the
    // carousel sets it.
    RaceContext::mode = 0;
    m_Screen->Open();
    EXPECT_EQ(1, RaceContext::mode.Get());
    ASSERT_EQ(3, m_Screen->items->get_Count());
    EXPECT_EQ(0, m_Screen->currentIndex);
    EXPECT_FLOAT_EQ(0.0f, StripX());
    // The first track is locked in mode 1 but free, so it stays opaque; the second is locked with
    // a price and dimmed to half; the third is unlocked.
    const float alphas[] = {1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Screen->itemsRoot->get_transform(), Item(i)->get_transform()->get_parent());
        // Items stand 472 apart from their index alone: 0, 472 and 944.
        EXPECT_FLOAT_EQ(472.0f * static_cast<float>(i),
                        Item(i)->GetComponent<RectTransform>()->get_anchoredPosition().x);
        EXPECT_FLOAT_EQ(0.7849579f, Item(i)->get_transform()->get_localScale().x);
        EXPECT_FLOAT_EQ(alphas[i], ItemAlpha(i)) << i;
        EXPECT_TRUE(Item(i)->get_activeSelf()) << i;
    }
    // The strip is at its place already: the focus goes out at once.
    EXPECT_EQ((Strings{"focus(0)", "shown(True)"}), Take());
    EXPECT_EQ(m_Screen->screenContainer->get_transform(),
              m_Screen->headerObject->get_transform()->get_parent());
    EXPECT_EQ(m_Screen->headerObject->get_transform(),
              m_Screen->screenContainer->get_transform()->GetChild(0));
    // A second show keeps the items.
    m_Screen->Close();
    // A show that added its items again would give 6 here.
    m_Screen->Open();
    EXPECT_EQ(3, m_Screen->items->get_Count());
}

struct WindowCase
{
    int selected;
    std::vector<bool> active;
};

// The window is cut at the ends and not shifted: at 0 it holds 0 to 2, at 3 it holds 1 to 5, and
// at 5 it holds 3 to 5. Six tracks are enough to have items outside it in every case.
TEST_F(SongCarouselTest, OnlyTheCurrentItemAndTwoOnEachSideStayActive)
{
    const WindowCase cases[] = {
        {0, {true, true, true, false, false, false}},
        {3, {false, true, true, true, true, true}},
        {5, {false, false, false, true, true, true}},
    };
    for (const WindowCase& c : cases)
    {
        std::vector<TrackSetup> tracks(6, TrackSetup{true, false, 0.0f, true, true, 0.0f, false});
        tracks[c.selected].selected = true;
        BuildAll(tracks);
        m_Screen->Open();
        EXPECT_EQ(c.selected, m_Screen->currentIndex);
        // The strip moves against the index to bring the current item to the same place: for index
        // 3 it stands at -1416.
        EXPECT_FLOAT_EQ(-472.0f * static_cast<float>(c.selected), StripX());
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(c.active[i], Item(i)->get_activeSelf()) << c.selected << " " << i;
        }
        // The sequence is stopped before its objects go, as every round builds a new scene and
        // time may run on.
        m_Screen->showSequence->Kill();
        UnloadScene();
    }
    // The last round has unloaded the scene, and TearDown would otherwise read through both
    // pointers.
    m_Screen = nullptr;
    m_Details = nullptr;
}

TEST_F(SongCarouselTest, StepsMoveTheStripAndStopAtBothEndsWithoutASound)
{
    BuildAll();
    m_Screen->Open();
    // Opening sends a focus of its own; events and sounds so far are dropped so that the checks
    // below see the steps alone.
    Take();
    Sounds();
    ASSERT_NE(nullptr, InputEvents::onBeforeLaneLeft);
    // A left notice shows the next track: the strip tweens, focus at its
    // start, settled at its end.
    InputEvents::onBeforeLaneLeft->Invoke();
    EXPECT_EQ(1, m_Screen->currentIndex);
    EXPECT_EQ(std::vector<int>{3}, Sounds());
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(-472.0f, StripX());
    EXPECT_EQ((Strings{"focus(1)", "shown(False)", "settled(1)"}), Take());
    m_Screen->ShowNext();
    RunSeconds(0.6);
    EXPECT_EQ(2, m_Screen->currentIndex);
    Take();
    Sounds();
    // The last item: nothing, not even a sound.
    m_Screen->ShowNext();
    RunSeconds(0.6);
    EXPECT_EQ(2, m_Screen->currentIndex);
    EXPECT_EQ(std::vector<int>{}, Sounds());
    EXPECT_EQ(Strings{}, Take());
    // Back to the first, and a step back there does nothing either.
    InputEvents::onBeforeLaneRight->Invoke();
    m_Screen->ShowPrevious();
    RunSeconds(0.6);
    EXPECT_EQ(0, m_Screen->currentIndex);
    Sounds();
    Take();
    m_Screen->ShowPrevious();
    EXPECT_EQ(0, m_Screen->currentIndex);
    EXPECT_EQ(std::vector<int>{}, Sounds());
    // The race context's carousel input flag holds the steps.
    RaceContext::carouselInputOn = false;
    // At index 0 a step forward would be possible, so an index that stays at 0 is the flag's doing
    // and not the end of the strip.
    m_Screen->ShowNext();
    EXPECT_EQ(0, m_Screen->currentIndex);
    RaceContext::carouselInputOn = true;
    // Hidden, the notices no longer reach the strip.
    m_Screen->Close();
    EXPECT_EQ(nullptr, InputEvents::onBeforeLaneLeft);
    EXPECT_EQ(nullptr, InputEvents::onBeforeLaneRight);
    // The hide delay is still open right after Close and is over within 0.6 s, so code that waits
    // for it must let time run.
    EXPECT_FALSE(m_Screen->hideDelayDone);
    RunSeconds(0.6);
    EXPECT_TRUE(m_Screen->hideDelayDone);
}

TEST_F(SongCarouselTest, TheUnlockMarkDropsOncePerTrackAndTheSavedFlagHoldsAfterARestart)
{
    BuildAll();
    m_Screen->Open();
    // Tracks 1 (free) and 2 are locked in mode 1: no mark. Track 3's unlock
    // was not shown: its mark drops and comes back, once.
    EXPECT_FALSE(Mark(0)->get_activeSelf());
    EXPECT_FALSE(Mark(1)->get_activeSelf());
    EXPECT_TRUE(Mark(2)->get_activeSelf());
    // The flag is set and saved during Open, before the mark's drop has played; a player who
    // leaves early does not see it again.
    EXPECT_TRUE(Record(3)->unlockShown);
    EXPECT_NE(m_Prefs.values.end(), m_Prefs.values.find("TrackProgress"));
    RunSeconds(0.45);
    // Caught at the low part of the drop; after 1.45 s in all the mark is back at height 0, within
    // a small tolerance.
    EXPECT_LT(Mark(2)->get_transform()->get_localPosition().y, -100.0f);
    RunSeconds(1.0);
    EXPECT_NEAR(0.0f, Mark(2)->get_transform()->get_localPosition().y, 1e-3f);

    // A restart: the stores load what was saved, the screen and its items are new.
    const std::string saved = m_Prefs.values["TrackProgress"];
    m_Screen->showSequence->Kill();
    UnloadScene();
    // BuildAll writes the default rows again, with track 3's unlock marked as not shown. The true
    // found after Load must therefore come from the preferences.
    BuildAll();
    m_Saves->Load();
    ASSERT_NE(nullptr, m_Saves->data->entries);
    ASSERT_EQ(3, m_Saves->data->entries->get_Count());
    EXPECT_TRUE(Record(3)->unlockShown);
    m_Screen->Open();
    EXPECT_TRUE(Mark(2)->get_activeSelf());
    RunSeconds(0.45);
    // The same 0.45 s at which the mark was below -100 in the first run: a height of 0 now means
    // that the drop did not start again, though the mark itself is shown.
    EXPECT_FLOAT_EQ(0.0f, Mark(2)->get_transform()->get_localPosition().y);
    EXPECT_EQ(saved, m_Prefs.values["TrackProgress"]);
}

TEST_F(SongCarouselTest, AnUnlockEventMakesItsItemOpaque)
{
    BuildAll();
    m_Screen->Open();
    EXPECT_FLOAT_EQ(0.5f, ItemAlpha(1));
    // The event carries the track's number counted from 1, so 2 reaches the item at index 1.
    EventMessenger<std::int32_t>::Broadcast(EventNames::LevelUnlockedEvent(), 2,
                                            BroadcastMode::ListenerOptional);
    EXPECT_FLOAT_EQ(1.0f, ItemAlpha(1));
    // An id beyond the strip changes nothing.
    EventMessenger<std::int32_t>::Broadcast(EventNames::LevelUnlockedEvent(), 9,
                                            BroadcastMode::ListenerOptional);
}

TEST_F(SongCarouselTest, AConfirmationBurstsOnAPlayableTrackAndNothingHappensOnALockedOne)
{
    BuildAll();
    m_Screen->Open();
    m_Screen->ShowNext();
    RunSeconds(0.6);
    Sounds();
    // The burst is added as a child of the item, so an unchanged child count shows that the locked
    // track got none.
    const int before = Item(1)->get_transform()->get_childCount();
    {
        ReportCapture reports;
        EventMessenger<std::int32_t>::Broadcast(EventNames::TrackConfirmEvent(), 1,
                                                BroadcastMode::ListenerOptional);
        // The confirmation is logged for a locked track too, which proves that the event arrived
        // and was then turned down.
        EXPECT_EQ(1, reports.CountContaining("SongCarouselScreen: track confirmed 1"));
    }
    EXPECT_EQ(before, Item(1)->get_transform()->get_childCount());
    EXPECT_FALSE(m_Screen->confirmObject->get_activeSelf());
    EXPECT_EQ(std::vector<int>{}, Sounds());

    m_Screen->ShowPrevious();
    RunSeconds(0.6);
    Sounds();
    m_Screen->SelectCurrent(0);
    OrvixEngine::Transform* item = Item(0)->get_transform();
    // The unlock mark from the prefab is child 0 and the burst is added after it, hence child 1
    // below.
    ASSERT_EQ(2, item->get_childCount());
    auto* burst = item->GetChild(1)->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, burst);
    EXPECT_EQ(OrvixEngine::UI::ImageType::Filled, burst->get_imageType());
    EXPECT_FLOAT_EQ(0.6f, burst->get_color().g);
    EXPECT_FLOAT_EQ(0.85f, item->get_localScale().x);
    EXPECT_TRUE(m_Screen->confirmObject->get_activeSelf());
    EXPECT_EQ(std::vector<int>{7}, Sounds());
    RunSeconds(0.3);
    // The item settles at 0.785 and not at the 0.7849579 it was built with; the two are too far
    // apart for the float comparison to accept one for the other.
    EXPECT_FLOAT_EQ(0.785f, item->get_localScale().x);
    EXPECT_EQ(1, item->get_childCount());
    // The confirm object goes by itself, at the latest 2.1 s after the selection, long after the
    // burst has been removed.
    RunSeconds(1.8);
    EXPECT_FALSE(m_Screen->confirmObject->get_activeSelf());
}

struct LeaveCase
{
    bool testMode;
    bool playMode;
    int state;
    bool closeShown;
};

// The menu, state 1, is the way out unless the test mode is on and the play flag is off; that pair
// leads to state 8 and also hides the close button.
TEST_F(SongCarouselTest, LeavingGoesToTheMenuOrUnderTheTestModeByThePlayMenuFlag)
{
    BuildAll();
    GameObject* flowObject = Keep(Make("Flow", nullptr, false));
    for (int id : {1, 8})
    {
        // The states hang below the flow object before the flow is added and switched on, so they
        // are in place when it becomes active.
        GameObject* child = Make(id == 1 ? "Menu" : "ToolsMenu", flowObject->get_transform());
        child->AddComponent<CarouselProbeState>()->stateId = static_cast<GameStateId>(id);
    }
    GameFlow* flow = flowObject->AddComponent<GameFlow>();
    flowObject->SetActive(true);
    const LeaveCase cases[] = {
        {false, false, 1, true},
        {false, true, 1, true},
        {true, true, 1, true},
        {true, false, 8, false},
    };
    for (const LeaveCase& c : cases)
    {
        m_Controller->testMode = c.testMode;
        m_Controller->playMode = c.playMode;
        // Switched on before every case, so a hidden button is the work of this Open and not left
        // over from the case before.
        m_Screen->closeButton->get_gameObject()->SetActive(true);
        m_Screen->Open();
        EXPECT_EQ(c.closeShown, m_Screen->closeButton->get_gameObject()->get_activeSelf())
            << c.testMode << c.playMode;
        // The click is invoked on the button directly, so it works in the last case as well, where
        // the button is hidden.
        m_Screen->closeButton->get_onClick()->Invoke();
        ASSERT_NE(nullptr, flow->currentState);
        EXPECT_EQ(c.state, static_cast<int>(flow->currentState->stateId))
            << c.testMode << c.playMode;
        // Cleared so that the next case cannot pass on the state this one entered: three of the
        // four expect the same state 1.
        flow->currentState = nullptr;
        m_Screen->Close();
    }
}

TEST_F(SongCarouselTest, TheDispatcherShowsTheCarouselAsPopupFive)
{
    BuildAll();
    // The dispatcher finds the screen without being given it and must return the very one that
    // BuildScreen made, already opened, as its three items show.
    ScreenBase* shown = PopupDispatcher::Show(PopupType::SongCarousel);
    EXPECT_EQ(m_Screen, shown);
    EXPECT_EQ(3, m_Screen->items->get_Count());
    RunSeconds(0.5);
    EXPECT_TRUE(m_Screen->rootObject->get_activeSelf());
    EXPECT_NE(nullptr, InputEvents::onBeforeLaneLeft);
    // Type 5 is not tracked: the dispatcher's hide leaves it; its own hide
    // goes at 1.8 whatever it is asked.
    PopupDispatcher::Hide(PopupType::SongCarousel);
    EXPECT_NE(nullptr, InputEvents::onBeforeLaneLeft);
    m_Screen->Hide(true, 0.1f);
    EXPECT_EQ(nullptr, InputEvents::onBeforeLaneLeft);
    // The root is switched off some time after the call, while the notices are let go at once; the
    // check therefore waits a second.
    RunSeconds(1.0);
    EXPECT_FALSE(m_Screen->rootObject->get_activeSelf());
}
} // namespace SongCarouselTests
