// The records' keep-best setters over a table of smaller, equal, larger and
// NaN values, the setters that touch one field only, the timing stamps, the
// wrap of integer totals and a new player record's flags as written.
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::GameJson;
using Kelvandor::PlayerRecord;
using Kelvandor::TrackResult;

// Serializes the record with the game's own JSON writer and parses the text again, so the tests
// look members up by their written names and see what the writer puts out, not just what the C++
// fields hold.
nlohmann::json Written(System::Object* record)
{
    return nlohmann::json::parse(ScriptStringToUTF8(GameJson::SerializeObject(record)));
}

// The members whose values differ between two written records.
std::vector<std::string> Changed(const nlohmann::json& before, const nlohmann::json& after)
{
    // Only the keys of before are walked. A key that is missing from after makes at() throw, while
    // a key that only after has goes unnoticed. nlohmann::json keeps its object keys sorted, so
    // the names come out in text order.
    std::vector<std::string> changed;
    for (auto it = before.begin(); it != before.end(); ++it)
    {
        if (after.at(it.key()) != it.value())
            changed.push_back(it.key());
    }
    return changed;
}

class GameRecordsTest : public GameScriptTest
{
};

// Keep best from a stored best of 5: a smaller and an equal value keep it, a
// larger one replaces it, and NaN keeps it; the last field takes every value.
template <class R, class V> struct KeepBestCase
{
    const char* name;
    // A pointer to the setter, which lets one check run over different members. R is the record
    // type and V the setter's argument type, so integer and float setters need separate tables.
    void (R::*set)(V);
    const char* lastMember; // null: the setter keeps no last value
    const char* bestMember;
};

// Each value gets a record of its own, so a larger value from one round cannot hide a wrong result
// in the next. The stored best of 5 is also put in through the setter under test, then the value
// follows and the written text is compared.
template <class R, class V>
void CheckKeepBest(const KeepBestCase<R, V>& row, std::initializer_list<V> values)
{
    for (const V value : values)
    {
        R* record = ScriptNew<R>();
        const V stored = static_cast<V>(5);
        (record->*row.set)(stored);
        (record->*row.set)(value);
        const nlohmann::json written = Written(record);
        const double best = written.at(row.bestMember).template get<double>();
        // The expected best, worked out apart from the setter: 3 and 5 give 5, 7.5 gives 7.5. NaN
        // needs its own test because value <= stored is false for it, and without that test the
        // expected best would become NaN.
        const double expected = std::isnan(static_cast<double>(value)) || value <= stored
                                    ? 5.0
                                    : static_cast<double>(value);
        // Exact comparison is fine here: 3, 5, 7 and 7.5 have exact float and double forms, so the
        // way through the text need not round them.
        EXPECT_EQ(expected, best) << row.name << " with " << value;
        // NaN is unequal even to itself, so an equality check on the last field could not pass.
        // That field is left unchecked for NaN.
        if (row.lastMember != nullptr && !std::isnan(static_cast<double>(value)))
        {
            EXPECT_EQ(static_cast<double>(value), written.at(row.lastMember).template get<double>())
                << row.name;
        }
    }
}

TEST_F(GameRecordsTest, KeepBestSettersReplaceOnlyASmallerStoredValueAndKeepItAgainstNaN)
{
    using IntCase = KeepBestCase<TrackResult, std::int32_t>;
    using FloatCase = KeepBestCase<TrackResult, float>;
    // The three rows with nullptr are the setters without a last field; the test after this one
    // checks that these setters change nothing besides their best.
    const IntCase intCases[] = {
        {"SetHitsA", &TrackResult::SetHitsA, "lastHitsA", "bestHitsA"},
        {"SetHitsB", &TrackResult::SetHitsB, "lastHitsB", "bestHitsB"},
        {"SetEndCombo", &TrackResult::SetEndCombo, nullptr, "bestEndCombo"},
        {"SetNotePoints", &TrackResult::SetNotePoints, nullptr, "bestNotePoints"},
        {"SetBonusPoints", &TrackResult::SetBonusPoints, nullptr, "bestBonusPoints"},
        {"SetCountA", &TrackResult::SetCountA, "lastCountA", "bestCountA"},
        {"SetCountB", &TrackResult::SetCountB, "lastCountB", "bestCountB"},
        {"SetCountC", &TrackResult::SetCountC, "lastCountC", "bestCountC"},
    };
    for (const IntCase& row : intCases)
        CheckKeepBest(row, {3, 5, 7});
    // Only the float setters get NaN, as an std::int32_t has no such value. The integer rows
    // therefore run with 3, 5 and 7 alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FloatCase floatCases[] = {
        {"SetDistance", &TrackResult::SetDistance, "lastDistance", "bestDistance"},
        {"SetScore", &TrackResult::SetScore, "lastScore", "bestScore"},
    };
    for (const FloatCase& row : floatCases)
        CheckKeepBest(row, {3.0f, 5.0f, 7.5f, nan});

    using PlayerInt = KeepBestCase<PlayerRecord, std::int32_t>;
    using PlayerFloat = KeepBestCase<PlayerRecord, float>;
    const PlayerInt playerInts[] = {
        {"KeepBestHitsA", &PlayerRecord::KeepBestHitsA, nullptr, "bestHitsA"},
        {"KeepBestHitsB", &PlayerRecord::KeepBestHitsB, nullptr, "bestHitsB"},
        {"KeepBestCombo", &PlayerRecord::KeepBestCombo, nullptr, "bestCombo"},
    };
    for (const PlayerInt& row : playerInts)
        CheckKeepBest(row, {3, 5, 7});
    const PlayerFloat playerFloats[] = {
        {"KeepBestScore", &PlayerRecord::KeepBestScore, nullptr, "bestScore"},
        {"KeepBestDistance", &PlayerRecord::KeepBestDistance, nullptr, "bestDistance"},
        {"KeepBestCareer", &PlayerRecord::KeepBestCareer, nullptr, "bestCareer"},
    };
    for (const PlayerFloat& row : playerFloats)
        CheckKeepBest(row, {3.0f, 5.0f, 7.5f, nan});

    // KeepBestCombo takes an integer while bestCombo is a float, so the comparison crosses types.
    // An equal pair, 7.0f stored and 7 offered, must leave the field at exactly 7.0f.
    PlayerRecord* combo = ScriptNew<PlayerRecord>();
    combo->bestCombo = 7.0f;
    combo->KeepBestCombo(7);
    EXPECT_EQ(7.0f, combo->bestCombo);
}

TEST_F(GameRecordsTest, EndComboNotePointsAndBonusPointsTouchOnlyTheirBestField)
{
    const struct
    {
        void (TrackResult::*set)(std::int32_t);
        const char* member;
    } cases[] = {{&TrackResult::SetEndCombo, "bestEndCombo"},
                 {&TrackResult::SetNotePoints, "bestNotePoints"},
                 {&TrackResult::SetBonusPoints, "bestBonusPoints"}};
    for (const auto& row : cases)
    {
        TrackResult* record = ScriptNew<TrackResult>();
        // The state before the call is taken from the same record, so initial values need not be
        // known. The 12 only has to beat the initial best, otherwise the list of changes would be
        // empty.
        const nlohmann::json before = Written(record);
        (record->*row.set)(12);
        // Comparing the whole list catches both failures: a best that was not written gives an
        // empty list, and a second touched field gives two names.
        EXPECT_EQ(std::vector<std::string>{row.member}, Changed(before, Written(record)));
    }
}

TEST_F(GameRecordsTest, StampsReadEngineTimeAndAnEndWithoutAStartLastsTheEndTime)
{
    // Time must have passed before the first stamp; at time 0 an end time and a duration of 0
    // would agree without proving anything.
    RunSeconds(1.0);
    TrackResult* record = ScriptNew<TrackResult>();
    record->StampEnd();
    EXPECT_GT(record->endTime, 0.5f);
    // No start was stamped, so the duration is the end time less a start of 0, and the two fields
    // must be exactly equal.
    EXPECT_EQ(record->endTime, record->lastDuration);

    record->StampStart();
    RunSeconds(0.5);
    record->StampEnd();
    // About half a second lies between the two stamps. The tolerance of 1e-4 covers float rounding
    // of the engine times, while the next check compares the stored fields with each other
    // exactly.
    EXPECT_NEAR(0.5f, record->lastDuration, 1e-4f);
    EXPECT_EQ(record->endTime - record->startTime, record->lastDuration);
}

TEST_F(GameRecordsTest, ANewPlayerRecordWritesSoundOnAndEveryOtherFlagFalse)
{
    const nlohmann::json written = Written(ScriptNew<PlayerRecord>());
    int flags = 0;
    for (auto it = written.begin(); it != written.end(); ++it)
    {
        if (!it.value().is_boolean())
            continue;
        ++flags;
        // Both sides are booleans: the left is true for the key soundOn alone, so this one line
        // asks for true there and for false at the other flags.
        EXPECT_EQ(it.key() == "soundOn", it.value().get<bool>()) << it.key();
    }
    // The loop passes silently when a flag is missing from the text, so the number of flags is
    // checked too. A flag added to the record means a new count here.
    EXPECT_EQ(6, flags);
    EXPECT_TRUE(written.at("claims").is_null());
}

TEST_F(GameRecordsTest, TotalsAddAndIntegerCountersWrapOnOverflow)
{
    PlayerRecord* player = ScriptNew<PlayerRecord>();
    // The largest value, 2147483647, plus 1 must give -2147483648. The totals are expected to wrap
    // rather than stop at the limit.
    player->AddCountB(std::numeric_limits<std::int32_t>::max());
    player->AddCountB(1);
    EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), player->totalCountB);
    player->AddNotePoints(3);
    player->AddNotePoints(4);
    // A negative amount is added as it is: the total goes to -2, with no floor at zero and no
    // keep-best rule as in the setters above.
    player->AddBonusPoints(-2);
    EXPECT_EQ(7.0f, player->totalNotePoints);
    EXPECT_EQ(-2.0f, player->totalBonusPoints);

    TrackResult* track = ScriptNew<TrackResult>();
    track->playCount = std::numeric_limits<std::int32_t>::max();
    track->CountPlay();
    track->CountB();
    track->CountC();
    track->CountC();
    EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), track->playCount);
    EXPECT_EQ(1, track->counterB);
    EXPECT_EQ(2, track->counterC);
    track->Unlock();
    EXPECT_TRUE(track->unlocked);

    auto* racer = ScriptNew<Kelvandor::RacerStats>();
    racer->AddNoteXp(30);
    racer->AddBoughtXp(12);
    // Both sums wrap here. The notes go 30 + 2147483647 = min + 29, and the total, which also
    // holds the 12 bought, goes 42 + 2147483647 = min + 41. The bought part stays 12.
    racer->AddNoteXp(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(12, racer->xpBought);
    EXPECT_EQ(std::numeric_limits<std::int32_t>::min() + 29, racer->xpFromNotes);
    EXPECT_EQ(std::numeric_limits<std::int32_t>::min() + 41, racer->totalXp);
}
} // namespace
