// The track progress store over the three-level fixture catalogue: the first
// start's golden text, re-synchronisation, renamed levels, a smaller
// catalogue, look-ups by mode, the unlock rules and saved texts that are
// corrupt, null, of an earlier layout or with unknown members.
#include "Scripts/Game/Foundation/SaveStore.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::SaveStore;
using Kelvandor::TrackEntry;
using Kelvandor::TrackResult;

// Puts a SaveStore on the scene and logs the two unlock events as "modeOne" and "track", each with
// the number it carries. The store has no entry list until the boot-finished broadcast, so a test
// must broadcast it, directly or through FirstStart, before it uses Entry or GetRecord.
class SaveStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_Store = m_Scene->AddComponent<SaveStore>();
        ASSERT_NE(nullptr, m_Store);
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::LevelUnlockedEvent(),
            NewRecorder("modeOne", m_Log)->Callback<std::int32_t>());
        EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::TrackUnlocked(),
            NewRecorder("track", m_Log)->Callback<std::int32_t>());
    }

    // A missing save reads as "(none)", so a comparison fails with a readable text instead of
    // raising on an empty optional.
    std::string SavedText() const { return Stored(SaveStore::SaveStoreKey()).value_or("(none)"); }
    // Positions count from 0, while the track numbers given to FindEntry and GetRecord count from
    // 1. After a first start Entry(2) is therefore FindEntry(3), but a list saved in another order
    // breaks that relation.
    TrackEntry* Entry(std::int32_t position) { return m_Store->data->entries->get_Item(position); }
    // Starts once over the fixture catalogue.
    void FirstStart()
    {
        BroadcastBootFinished();
        ASSERT_EQ(3, m_Store->GetTrackCount());
    }

    SaveStore* m_Store = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(SaveStoreTest, AFirstStartWritesEveryLevelWithBothModesUnlockedAsTheCatalogueSays)
{
    EXPECT_EQ(m_Store, SaveStore::Instance);
    EXPECT_EQ(nullptr, m_Store->data->entries) << "no list until the store loads";
    BroadcastBootFinished();
    EXPECT_EQ(StoreFixture("save_first_start.json"), SavedText());
    EXPECT_EQ(3, m_Store->GetTrackCount());
    EXPECT_EQ(Entry(2), m_Store->FindEntry(3));
    EXPECT_EQ(Entry(2)->record1, m_Store->GetRecord(1, 3));
    // The shorter look-up takes its mode from RaceContext, so the mode has to be set before the
    // call.
    RaceContext::mode = 1;
    EXPECT_EQ(Entry(0)->record1, m_Store->GetRecordForCurrentMode(1));
    EXPECT_EQ(nullptr, m_Store->FindEntry(4));
}

TEST_F(SaveStoreTest, ResynchronisingKeepsResultsAndRefreshesOnlyTheCatalogueFields)
{
    FirstStart();
    // GetRecord hands out the stored record itself and not a copy, so the changes below reach the
    // saved text through Save without being put back.
    TrackResult* record = m_Store->GetRecord(0, 2);
    // One call sets both the last and the best score, which is why both are expected to be 900
    // after the reload.
    record->SetScore(900.0f);
    record->CountPlay();
    record->fullCombo = true;
    record->unlockShown = true;
    record->noteCount = 41;
    record->Unlock();
    // The next boot broadcast reads the stored text again, so the results have to be in it by
    // then.
    m_Store->Save();

    // The catalogue swaps tracks b and c and renews their texts and beat maps.
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(
        R"({"id":"levels-next","levels":[
        {"name":"Level1","mode0":{"levelName":"Level1","beatMapNumber":1,"startsUnlocked":true},"mode1":{"levelName":"Level1","beatMapNumber":2}},
        {"name":"Level2","mode0":{"levelName":"Level2","beatMapNumber":15},"mode1":{"levelName":"Level2","beatMapNumber":16}},
        {"name":"Level3","mode0":{"levelName":"Level3","beatMapNumber":13},"mode1":{"levelName":"Level3","beatMapNumber":14}}]})");
    m_Boot->dataTable3 = ReadTable<Kelvandor::ShopCatalogue>(
        R"({"tracks":[{"id":"track_a","title":"Alpha","info":"First song"},
        {"id":"track_c","title":"Gamma 2","info":"Third, again"},
        {"id":"track_b","title":"Beta 2","info":"Second, again"}]})");
    BroadcastBootFinished();

    ASSERT_EQ(3, m_Store->GetTrackCount());
    EXPECT_EQ("levels-next", Text(m_Store->data->levelSetId));
    // Entries are matched by track id, not by position. track_b now stands at position 2 of the
    // catalogue, so its entry, still second in the list, gets index 2 and the beat maps 13 and 14
    // of the level at that position. track_c goes the other way, to index 1 and beat map 15.
    TrackEntry* moved = Entry(1);
    EXPECT_EQ("Level2", Text(moved->name)) << "names never change";
    for (TrackResult* result : {moved->record0, moved->record1})
    {
        EXPECT_EQ("track_b", Text(result->trackId));
        EXPECT_EQ(2, result->index);
        EXPECT_EQ("Beta 2", Text(result->title));
        EXPECT_EQ("Second, again", Text(result->info));
        EXPECT_EQ("Level2", Text(result->levelName));
    }
    EXPECT_EQ(13, moved->record0->beatMapNumber);
    EXPECT_EQ(14, moved->record1->beatMapNumber);
    EXPECT_EQ(0, static_cast<int>(moved->record0->mode));
    EXPECT_EQ(1, static_cast<int>(moved->record1->mode));
    EXPECT_EQ(900.0f, moved->record0->bestScore);
    EXPECT_EQ(900.0f, moved->record0->lastScore);
    EXPECT_EQ(1, moved->record0->playCount);
    EXPECT_TRUE(moved->record0->unlocked);
    EXPECT_TRUE(moved->record0->fullCombo);
    EXPECT_TRUE(moved->record0->unlockShown);
    EXPECT_EQ(41, moved->record0->noteCount);
    EXPECT_EQ(1, Entry(2)->record0->index);
    EXPECT_EQ(15, Entry(2)->record0->beatMapNumber);
}

TEST_F(SaveStoreTest, RenamedLevelsKeepTheirOldNamesSoLookUpsByTheNewNumberMiss)
{
    FirstStart();
    // Only the third level's name changes, from Level3 to Level4. The track table stays as it was,
    // so the entry is still matched by its track id and no new one is made. FindEntry searches by
    // the kept name, so 4 finds nothing and 3 still does.
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(
        R"({"id":"levels-test","levels":[
        {"name":"Level1","mode0":{"levelName":"Level1"},"mode1":{"levelName":"Level1"}},
        {"name":"Level2","mode0":{"levelName":"Level2"},"mode1":{"levelName":"Level2"}},
        {"name":"Level4","mode0":{"levelName":"Level4"},"mode1":{"levelName":"Level4"}}]})");
    BroadcastBootFinished();
    EXPECT_EQ("Level3", Text(Entry(2)->name));
    EXPECT_EQ("Level3", Text(Entry(2)->record0->levelName));
    EXPECT_EQ(nullptr, m_Store->FindEntry(4));
    EXPECT_EQ(Entry(2), m_Store->FindEntry(3));
}

TEST_F(SaveStoreTest, ASmallerCatalogueRemovesTheTailByPositionEvenAnEntryItStillLists)
{
    FirstStart();
    // Gives the third track a score, so that the loss of its results can be seen at the end.
    m_Store->GetRecord(0, 3)->SetScore(640.0f);
    m_Store->Save();
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(
        R"({"id":"levels-two","levels":[
        {"name":"Level1","mode0":{"levelName":"Level1"},"mode1":{"levelName":"Level1"}},
        {"name":"Level2","mode0":{"levelName":"Level2"},"mode1":{"levelName":"Level2"}}]})");
    m_Boot->dataTable3 = ReadTable<Kelvandor::ShopCatalogue>(
        R"({"tracks":[{"id":"track_a"},{"id":"track_c","title":"Gamma"}]})");
    // The cut comes before the matching. Two levels cut the three entries to two, track_a and
    // track_b; then track_c, at catalogue position 1, finds no entry and gets a new one, named
    // after the level at that position, Level2. The list thus holds three entries for two levels.
    BroadcastBootFinished();

    // Level3 (track_c) went by position; track_b's entry stays before the
    // cut, and track_c comes back new at the end with its results lost.
    ASSERT_EQ(3, m_Store->GetTrackCount());
    EXPECT_EQ("track_a", Text(Entry(0)->record0->trackId));
    EXPECT_EQ("track_b", Text(Entry(1)->record0->trackId));
    EXPECT_EQ("track_c", Text(Entry(2)->record0->trackId));
    EXPECT_EQ("Level2", Text(Entry(2)->name));
    EXPECT_EQ(0.0f, Entry(2)->record0->bestScore);
    EXPECT_EQ(1, Entry(2)->record0->index);
}

TEST_F(SaveStoreTest, AModeOtherThanZeroOrOneLogsOnceWithTheCurrentTrackAndGivesNone)
{
    FirstStart();
    // The look-up below asks for track 1, so a 6 in the message can only come from the current
    // track in RaceContext.
    RaceContext::songId = 6;
    const std::string before = SavedText();
    ReportCapture capture;
    EXPECT_EQ(nullptr, m_Store->GetRecord(2, 1));
    ASSERT_EQ(1u, capture.Messages().size());
    EXPECT_NE(std::string::npos, capture.Messages()[0].find("current track 6"));
    // The look-up by current mode refuses a bad mode in the same way and adds one report of its
    // own, which makes two.
    RaceContext::mode = 5;
    EXPECT_EQ(nullptr, m_Store->GetRecordForCurrentMode(1));
    EXPECT_EQ(2u, capture.Messages().size());
    // A refused look-up must leave no trace in the store, so saving again has to give the same
    // text.
    m_Store->Save();
    EXPECT_EQ(before, SavedText());
}

TEST_F(SaveStoreTest, OnTheLastTrackOnlyModeOneOfTheCurrentTrackOpensAndOnlyOnce)
{
    FirstStart();
    // With allSongsDone set the previous track plays no part: mode 1 of track 2 opens, while mode
    // 1 of track 1 and mode 0 of track 2 stay locked.
    RaceContext::allSongsDone = true;
    RaceContext::previousSongId = 1;
    RaceContext::songId = 2;
    m_Store->UnlockNextLevel();
    EXPECT_TRUE(m_Store->GetRecord(1, 2)->unlocked);
    EXPECT_FALSE(m_Store->GetRecord(0, 2)->unlocked);
    EXPECT_FALSE(m_Store->GetRecord(1, 1)->unlocked);
    EXPECT_EQ((std::vector<std::string>{"modeOne(2)"}), Texts(m_Log));
    // The saved index counts from 0, so track number 2 is stored with index 1.
    EXPECT_NE(std::string::npos, SavedText().find(R"("trackId":"track_b","index":1)"));
    // Empties the preferences, so that the key is there afterwards only if the second call saves.
    m_Prefs.values.clear();

    m_Store->UnlockNextLevel();
    EXPECT_EQ(1, m_Log->get_Count());
    EXPECT_FALSE(Stored(SaveStore::SaveStoreKey())) << "nothing changed, nothing saved";
}

TEST_F(SaveStoreTest, MovingOnOpensEachOfTheTwoRecordsThatIsLockedWithItsOwnEvent)
{
    // The rows are the four combinations of two records being open or locked: mode 1 of the track
    // completed and mode 0 of the track reached. Each is judged apart, so "both locked" gives
    // modeOne(1) and then track(2), and a record that is already open gives no event.
    const struct
    {
        const char* name;
        bool completedOpen; // track 1 in mode 1 before
        bool reachedOpen;   // track 2 in mode 0 before
        std::vector<std::string> events;
    } cases[] = {
        {"both locked", false, false, {"modeOne(1)", "track(2)"}},
        {"reached starts unlocked", false, true, {"modeOne(1)"}},
        {"completed already open", true, false, {"track(2)"}},
        {"both open", true, true, {}},
    };
    FirstStart();
    const std::string firstText = SavedText();
    for (const auto& row : cases)
    {
        // Goes back to the first start's text, so that what one row unlocks does not carry over
        // into the next.
        Store(SaveStore::SaveStoreKey(), firstText);
        BroadcastBootFinished();
        m_Store->GetRecord(1, 1)->unlocked = row.completedOpen;
        m_Store->GetRecord(0, 2)->unlocked = row.reachedOpen;
        // Cleared only after the boot, which may save, and after the flags are set, so that a key
        // found later was written by UnlockNextLevel.
        m_Prefs.values.clear();
        m_Log->Clear();
        RaceContext::previousSongId = 1;
        RaceContext::songId = 2;
        m_Store->UnlockNextLevel();
        EXPECT_TRUE(m_Store->GetRecord(1, 1)->unlocked) << row.name;
        EXPECT_TRUE(m_Store->GetRecord(0, 2)->unlocked) << row.name;
        // Reaching a track opens it in mode 0 only; its mode 1 record stays as it was.
        EXPECT_FALSE(m_Store->GetRecord(1, 2)->unlocked) << row.name;
        EXPECT_EQ(row.events, Texts(m_Log)) << row.name;
        // The store saves exactly when it unlocked something, so a row without events must leave
        // the key absent.
        EXPECT_EQ(!row.events.empty(), Stored(SaveStore::SaveStoreKey()).has_value()) << row.name;
    }
}

TEST_F(SaveStoreTest, EnsuringTheFirstTrackOpensWhicheverOfItsTwoRecordsIsLocked)
{
    FirstStart();
    RaceContext::mode = 0;
    // Locks one of the two records by hand and leaves the other open, so the call has just one
    // record to open.
    m_Store->GetRecord(0, 1)->unlocked = false;
    m_Store->GetRecord(1, 1)->unlocked = true;
    m_Prefs.values.clear();
    // Not before the shop progress exists.
    Kelvandor::ProgressManager::Instance = nullptr;
    EXPECT_ANY_THROW(m_Store->EnsureFirstTrackUnlocked());
    // The call raises before it touches the record, so a failed attempt leaves no half-made
    // unlock.
    EXPECT_FALSE(m_Store->GetRecord(0, 1)->unlocked);
    // With a new ProgressManager on the scene the same call goes through.
    ASSERT_NE(nullptr, m_Scene->AddComponent<Kelvandor::ProgressManager>());
    m_Store->EnsureFirstTrackUnlocked();
    EXPECT_TRUE(m_Store->GetRecord(0, 1)->unlocked);
    EXPECT_TRUE(Stored(SaveStore::SaveStoreKey()).has_value());
    // With both records open a second call has nothing to change, so it must not write the emptied
    // key again.
    m_Prefs.values.clear();
    m_Store->EnsureFirstTrackUnlocked();
    EXPECT_FALSE(Stored(SaveStore::SaveStoreKey()).has_value());
    // This unlock is silent: unlike UnlockNextLevel it sends neither of the two events.
    EXPECT_TRUE(Texts(m_Log).empty());
}

TEST_F(SaveStoreTest, ACorruptOrNullTextIsKeptAsideReportedAndTheStoreRunsOnEmpty)
{
    // A text that reads as null gets the same treatment as one that cannot be read: the old text
    // moves to the corrupt key, one report is made, and the first start's text is written under
    // the store's own key.
    for (const char* fixture : {"corrupt.json", "null.json"})
    {
        m_Prefs.values.clear();
        const std::string bad = StoreFixture(fixture);
        Store(SaveStore::SaveStoreKey(), bad);
        ReportCapture capture;
        BroadcastBootFinished();
        EXPECT_EQ(bad, Stored(Kelvandor::StoreText::CorruptKey(SaveStore::SaveStoreKey())))
            << fixture;
        EXPECT_EQ(1, capture.CountContaining("Track progress store")) << fixture;
        EXPECT_EQ(StoreFixture("save_first_start.json"), SavedText()) << fixture;
        EXPECT_EQ(3, m_Store->GetTrackCount());
    }

    // When the text cannot be kept aside, nothing is written over it.
    m_Prefs.values.clear();
    Store(SaveStore::SaveStoreKey(), StoreFixture("corrupt.json"));
    m_Prefs.refuseWrites = true;
    // The refused write raises out of the boot broadcast, so the caller learns of it, and the
    // store's own key still holds the corrupt text afterwards.
    EXPECT_EQ("OrvixEngine.PreferenceWriteException", RaisedClass([] { BroadcastBootFinished(); }));
    m_Prefs.refuseWrites = false;
    EXPECT_EQ(StoreFixture("corrupt.json"), SavedText());
}

TEST_F(SaveStoreTest, TextsOfAnEarlierLayoutOrWithUnknownMembersKeepWhatTheyName)
{
    Store(SaveStore::SaveStoreKey(), StoreFixture("save_earlier_layout.json"));
    BroadcastBootFinished();
    ASSERT_EQ(3, m_Store->GetTrackCount());
    // The saved order is kept: Level2 stands first here, with index 1 from its place in the
    // catalogue, and track 1 is the second entry. A look-up therefore has to search by name and
    // cannot count positions.
    EXPECT_EQ("Level2", Text(Entry(0)->name));
    EXPECT_EQ(1250.5f, Entry(0)->record0->bestScore);
    EXPECT_EQ(4, Entry(0)->record0->playCount);
    EXPECT_TRUE(Entry(0)->record0->unlocked);
    EXPECT_EQ(1, Entry(0)->record0->index);
    EXPECT_EQ(Entry(1), m_Store->FindEntry(1));
    // The collection's goal flags came later: every record loads them false.
    for (std::int32_t number = 1; number <= 3; ++number)
    {
        for (std::int32_t mode = 0; mode < 2; ++mode)
        {
            Kelvandor::TrackResult* record = m_Store->GetRecord(mode, number);
            ASSERT_NE(nullptr, record) << number << "/" << mode;
            EXPECT_FALSE(record->goalFlagA) << number << "/" << mode;
            EXPECT_FALSE(record->goalFlagB) << number << "/" << mode;
        }
    }

    Store(SaveStore::SaveStoreKey(), StoreFixture("save_unknown_members.json"));
    BroadcastBootFinished();
    ASSERT_EQ(3, m_Store->GetTrackCount());
    EXPECT_EQ(9, m_Store->GetRecord(0, 1)->bestHitsA);
    // The start writes the text again from the loaded records, so a member the records do not know
    // is gone from it afterwards.
    EXPECT_EQ(std::string::npos, SavedText().find("sparkle"));
}

TEST_F(SaveStoreTest, FewerTrackItemsThanLevelsFailsTheSynchronisationBeforeAnySave)
{
    // The fixture catalogue has three levels, but only two tracks are given. Positions 0 and 1 get
    // their entries, position 2 is out of range and raises, and since the save comes after the
    // whole synchronisation, nothing is written.
    m_Boot->dataTable3 =
        ReadTable<Kelvandor::ShopCatalogue>(R"({"tracks":[{"id":"track_a"},{"id":"track_b"}]})");
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([] { BroadcastBootFinished(); }));
    EXPECT_FALSE(Stored(SaveStore::SaveStoreKey()).has_value());
    EXPECT_EQ(2, m_Store->GetTrackCount()) << "entries made before the failure stay in memory";
}
} // namespace
