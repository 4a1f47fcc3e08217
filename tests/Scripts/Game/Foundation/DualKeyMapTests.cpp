// The two-key map: lookups by either key, the association rules (a second
// secondary key replaces the first; a secondary key moves away from its
// former primary key), refusals that change nothing and leave the lock free,
// snapshots, and readers and writers on threads.
#include "Scripts/Game/Foundation/Utilities/DualKeyMap.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
using namespace KelvandorTests;
using System::String;
using Map = Kelvandor::DualKeyMap<std::int32_t, String*, String*>;

// Each test starts with three values of which two have a secondary key, so the tests can tell a
// count of values (3) from a count of associations (2).
class DualKeyMapTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Map = ScriptNew<Map>();
        m_Map->Add(1, ORVIX_STR("one"), ORVIX_STR("v1"));
        m_Map->Add(2, ORVIX_STR("two"), ORVIX_STR("v2"));
        // The Add without a secondary key stores a value that can be reached by its primary key
        // alone.
        m_Map->Add(3, ORVIX_STR("v3"));
    }

    // "primary=secondary:value" for every value, in key order 1..5.
    std::string State()
    {
        std::string text;
        // Only keys 1 to 5 are looked at, so a value stored under a higher key would not appear in
        // the text.
        for (std::int32_t key = 1; key <= 5; ++key)
        {
            String* value = nullptr;
            if (!m_Map->TryGet(key, value))
                continue;
            // Stays null when the key has no association, which prints as an empty name: the
            // starting map reads "1=one:v1 2=two:v2 3=:v3 /2".
            String* secondary = nullptr;
            m_Map->primaryToSecondary->TryGetValue(key, secondary);
            text += std::to_string(key) + "=" + (secondary ? Text(secondary) : "") + ":" +
                    Text(value) + " ";
        }
        // The count of the reverse map is appended because the loop reads only the forward one. A
        // secondary key left behind in the reverse map would change the number after the slash.
        return text + "/" + std::to_string(m_Map->secondaryToPrimary->get_Count());
    }

    Map* m_Map = nullptr;
};

TEST_F(DualKeyMapTest, LooksUpByEitherKeyAndNamesTheMissingKey)
{
    EXPECT_EQ("v1", Text(m_Map->get_Item(1)));
    EXPECT_EQ("v2", Text(m_Map->GetBySecondary(ORVIX_STR("two"))));
    EXPECT_TRUE(m_Map->ContainsKey(3));
    EXPECT_TRUE(m_Map->ContainsSecondaryKey(ORVIX_STR("one")));
    EXPECT_FALSE(m_Map->ContainsSecondaryKey(ORVIX_STR("three")));
    EXPECT_EQ(3, m_Map->get_Count());
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException: Primary key not found: 9",
              RaisedText([&] { m_Map->get_Item(9); }));
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException: Secondary key not found: nine",
              RaisedText([&] { m_Map->GetBySecondary(ORVIX_STR("nine")); }));
    // A primary key that already has a value is refused, not overwritten.
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { m_Map->Add(1, ORVIX_STR("again")); }));
}

TEST_F(DualKeyMapTest, EveryChangeKeepsTheKeyMapsMirroredAndRefusalsChangeNothing)
{
    const std::string start = "1=one:v1 2=two:v2 3=:v3 /2";
    // One change and its outcome. An empty raised text means that no exception is expected; a null
    // after means that the state must still equal start.
    struct Case
    {
        const char* what;
        void (*step)(Map*);
        const char* raised;
        const char* after;
    };
    const Case cases[] = {
        {"a second secondary key replaces the first",
         [](Map* m) { m->Associate(ORVIX_STR("uno"), 1); }, "", "1=uno:v1 2=two:v2 3=:v3 /2"},
        {"a secondary key moves from its former primary key",
         [](Map* m) { m->Associate(ORVIX_STR("one"), 3); }, "", "1=:v1 2=two:v2 3=one:v3 /2"},
        {"associating with a key that has no value",
         [](Map* m) { m->Associate(ORVIX_STR("four"), 4); },
         "System.Collections.Generic.KeyNotFoundException", nullptr},
        {"remove by primary key drops its secondary key", [](Map* m) { m->Remove(1); }, "",
         "2=two:v2 3=:v3 /1"},
        {"remove by secondary key", [](Map* m) { m->RemoveBySecondary(ORVIX_STR("two")); }, "",
         "1=one:v1 3=:v3 /1"},
        {"remove by an unknown secondary key",
         [](Map* m) { m->RemoveBySecondary(ORVIX_STR("nine")); },
         "System.Collections.Generic.KeyNotFoundException", nullptr},
        {"clear", [](Map* m) { m->Clear(); }, "", "/0"},
    };
    for (const Case& test : cases)
    {
        // Every case gets a new map, so the cases don't depend on their order or on what an
        // earlier one removed.
        m_Map = ScriptNew<Map>();
        m_Map->Add(1, ORVIX_STR("one"), ORVIX_STR("v1"));
        m_Map->Add(2, ORVIX_STR("two"), ORVIX_STR("v2"));
        m_Map->Add(3, ORVIX_STR("v3"));
        ASSERT_EQ(start, State());
        EXPECT_EQ(test.raised, RaisedClass([&] { test.step(m_Map); })) << test.what;
        EXPECT_EQ(test.after != nullptr ? test.after : start, State()) << test.what;
        // The held properties speak for the current thread, which is the one that ran the step.
        // This also covers the raising cases, where the lock must be released on the way out or
        // the next writer would block.
        EXPECT_FALSE(m_Map->rwLock->get_IsReadLockHeld() || m_Map->rwLock->get_IsWriteLockHeld() ||
                     m_Map->rwLock->get_IsUpgradeableReadLockHeld())
            << test.what << ": the lock was left held";
    }
}

TEST_F(DualKeyMapTest, RemovingTheFormerPrimaryKeyKeepsAMovedAssociation)
{
    // After the move, key 1 has a value but no secondary key, and "one" belongs to key 3. Removing
    // key 1 must therefore leave "one" alone; a stale link from 1 to "one" would take the new
    // association away with it.
    m_Map->Associate(ORVIX_STR("one"), 3);
    m_Map->Remove(1);
    EXPECT_EQ("v3", Text(m_Map->GetBySecondary(ORVIX_STR("one"))));
    EXPECT_EQ("2=two:v2 3=one:v3 /2", State());
}

TEST_F(DualKeyMapTest, CopiesAndTheEnumeratorAreSnapshots)
{
    EXPECT_EQ(3, m_Map->get_Values()->Length());
    EXPECT_EQ(3, m_Map->get_PrimaryKeys()->Length());
    // Two and not three, since key 3 has no secondary key.
    EXPECT_EQ(2, m_Map->get_SecondaryKeys()->Length());
    EXPECT_EQ(3, m_Map->get_ValueList()->get_Count());
    // The enumerator is taken before the map changes and walked after. An enumerator over the live
    // dictionary would be invalidated by the Add; a snapshot still delivers its three items.
    System::Collections::IEnumerator* enumerator = m_Map->GetEnumerator();
    m_Map->Remove(2);
    m_Map->Add(7, ORVIX_STR("v7"));
    int seen = 0;
    for (System::Object* item : ScriptEnumerate(enumerator))
    {
        (void)item;
        ++seen;
    }
    EXPECT_EQ(3, seen) << "the enumerator sees the map as it was";
}

// Readers look up while one thread moves associations around; a writer
// inside a reader's lookup would let it see a half-changed map.
TEST_F(DualKeyMapTest, ReadersOnThreadsSeeWholeAssociationsWhileAWriterMovesThem)
{
    constexpr int kRounds = 1500;
    // Atomic because three readers may add to it at once. The threads only count, and the
    // expectation is left to the test's own thread after the joins.
    std::atomic<int> torn{0};
    Map* map = m_Map;
    // Slots 0 to 2 are the readers and slot 3 is the writer.
    auto* threads = ScriptArrayNew<System::Threading::Thread*>(4);
    for (std::int32_t i = 0; i < 3; ++i)
        threads->At(i) =
            ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
                [map, &torn]
                {
                    for (int round = 0; round < kRounds; ++round)
                    {
                        String* value = nullptr;
                        // "one" always names a key with a value; only its key moves.
                        if (!map->TryGetBySecondary(ORVIX_STR("one"), value) || value == nullptr)
                            ++torn;
                        // Associate moves keys but never adds or removes a value, so the count has
                        // to be 3 at every moment.
                        if (map->get_Count() != 3)
                            ++torn;
                    }
                }));
    threads->At(3) =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [map]
            {
                // The target key runs 1, 2, 3, 1 and so on. The first move to key 2 replaces
                // "two", so from then on "one" is the only secondary key; the last round, 1499,
                // puts it on key 3.
                for (int round = 0; round < kRounds; ++round)
                    map->Associate(ORVIX_STR("one"), 1 + round % 3);
            }));
    for (std::int32_t i = 0; i < 4; ++i)
        threads->At(i)->Start();
    // All threads must have ended before torn is read and goes out of scope, as the readers hold a
    // reference to it.
    for (std::int32_t i = 0; i < 4; ++i)
        threads->At(i)->Join();
    EXPECT_EQ(0, torn.load());
    // Both key maps end with one association; a difference would mean that a move updated only one
    // of them.
    EXPECT_EQ(map->secondaryToPrimary->get_Count(), map->primaryToSecondary->get_Count());
}
} // namespace
