// The race record's start values, read through reflection in declaration
// order, and the lane input's callback lists.
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::InputEvents;
using Kelvandor::RaceContext;
using System::Reflection::BindingFlags;

// A null object becomes the word null, so a reference field without a value can stand in the same
// text table as the numbers. Other values go through the script runtime's own conversion, which is
// why the booleans below are spelled False and True.
std::string ValueText(System::Object* value)
{
    return value == nullptr ? "null" : ScriptStringToUTF8(ScriptToString(value));
}

// Reads the public static fields through reflection and compares name and value as text, so a
// renamed, moved, added or dropped field fails as surely as a changed start value.
TEST(RaceContext, StartValuesInDeclarationOrder)
{
    // The vectors are compared position by position, so the order of these rows matters. A new
    // public static field in the record needs a row at the matching place.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"raceController", "null"},
        {"bootDone", "False"},
        {"speedFactor", "0.8"},
        {"stateId", "0"},
        {"mode", "0"},
        {"lane", "1"},
        {"chaserLane", "1"},
        {"energyState", "1"},
        {"focusPosition", "(0, 0, 0)"},
        {"racerPosition", "(0, 0, 0)"},
        {"energy", "1"},
        {"score", "0"},
        {"primaryReward", "0"},
        {"secondaryReward", "0"},
        {"shieldActive", "False"},
        {"refillActive", "False"},
        {"boostActive", "False"},
        {"chaserGone", "False"},
        {"boostEnded", "False"},
        {"musicTime", "0"},
        {"progress", "0"},
        {"spawnDistance", "50"},
        {"speed", "20"},
        {"musicLevel", "0"},
        {"boostLocked", "False"},
        {"songId", "1"},
        {"previousSongId", "1"},
        {"sceneSongId", "1"},
        {"level", "1"},
        {"noteCount", "0"},
        {"bestCombo", "0"},
        {"laneSwitchThreshold", "0"},
        {"laneSwitchBase", "0.5"},
        {"laneSwitchStep", "0.05"},
        {"effectComboStep", "0"},
        {"racerRecord", "null"},
        {"distance", "0"},
        {"hitsKind0", "0"},
        {"hitsKind1", "0"},
        {"combo", "0"},
        {"meter", "0"},
        {"meterUses", "0"},
        {"refillCount", "0"},
        {"fullMeterBoosts", "0"},
        {"energyDrainRate", "0.0625"},
        {"meterPreview", "0"},
        {"meterMax", "0"},
        {"meterLevels", "null"},
        {"meterGrowth", "0.1"},
        {"meterPerHit", "10"},
        {"multiplierStep", "0.1"},
        {"comboPerLevel", "5"},
        {"missPenaltyPercent", "2"},
        {"obstaclePenaltyPercent", "50"},
        {"rewardPerHit", "0.2"},
        {"comboDivisor", "10"},
        {"comboRewardFactor", "0.05"},
        {"secondaryRewardPerHit", "0.2"},
        {"tutorialActive", "False"},
        {"specialSession", "False"},
        {"inMenu", "False"},
        {"paused", "False"},
        {"raceOver", "False"},
        {"introRunning", "False"},
        {"jumpActive", "False"},
        {"songCompleted", "False"},
        {"allSongsDone", "False"},
        {"priceFactor", "1"},
        {"meterCheckpoint", "0"},
        {"secondStartFlag", "False"},
        {"carouselInputOn", "True"}};

    // First use runs the start values; a later write is not undone by another use.
    auto* fields =
        ScriptTypeObjectOf<RaceContext>()->GetFields(BindingFlags::Static | BindingFlags::Public);
    std::vector<std::pair<std::string, std::string>> actual;
    for (std::int32_t i = 0; i < fields->Length(); ++i)
    {
        auto* field = fields->At(i);
        // The fields are static, so there is no instance to read from and GetValue takes null.
        actual.emplace_back(ScriptStringToUTF8(field->get_Name()),
                            ValueText(field->GetValue(nullptr)));
    }
    EXPECT_EQ(expected, actual);

    // The record is shared by the whole process, so the old combo is kept and put back after the
    // write check.
    const std::int32_t combo = RaceContext::combo;
    RaceContext::combo = 7;
    EXPECT_EQ(7, static_cast<std::int32_t>(RaceContext::combo));
    RaceContext::combo = combo;
}

// Pins the names and order of the beat event's fields; their values play no part here.
TEST(RaceContext, BeatEventFieldsInOrder)
{
    auto* fields = ScriptTypeObjectOf<Kelvandor::BeatEvent>()->GetFields();
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < fields->Length(); ++i)
        names.push_back(ScriptStringToUTF8(fields->At(i)->get_Name()));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"id", "timeText", "time", "column", "kind", "variant",
                                        "noteNumber"}),
              names);
}

// Adds nothing of its own; it gives these tests a suite name on top of the shared script set-up
// and tear-down.
class InputEventsTest : public GameScriptTest
{
};

// Follows a list from null through two callbacks and back to null. Null is the mark for nobody
// listening, so code that invokes a list has to test for it first.
TEST_F(InputEventsTest, ListsAddRemoveAndEmptyIsNotSet)
{
    auto* log = ScriptNew<CallLog>();
    auto* a = NewRecorder("a", log);
    auto* b = NewRecorder("b", log);

    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
    InputEvents::Add(InputEvents::onLaneLeft, a->Callback<std::int32_t>());
    InputEvents::Add(InputEvents::onLaneLeft, b->Callback<std::int32_t>());
    // Both recorders write to one log, so the entries also show the call order: a(0) comes before
    // b(0), as a was added first.
    InputEvents::onLaneLeft->Invoke(0);
    // Only the callback removed goes.
    InputEvents::Remove(InputEvents::onLaneLeft, a->Callback<std::int32_t>());
    InputEvents::onLaneLeft->Invoke(1);
    // The callback is asked for again here, so the removal works only if it counts as equal to the
    // one added earlier.
    InputEvents::Remove(InputEvents::onLaneLeft, b->Callback<std::int32_t>());
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);

    // The same helpers must also serve the callback type without arguments, which is logged as
    // a().
    InputEvents::Add(InputEvents::onBeforeLaneRight, a->Callback<>());
    InputEvents::onBeforeLaneRight->Invoke();
    InputEvents::Remove(InputEvents::onBeforeLaneRight, a->Callback<>());
    EXPECT_EQ(nullptr, InputEvents::onBeforeLaneRight);
    // Removing what is not there leaves an empty list empty.
    InputEvents::Remove(InputEvents::onEdge, a->Callback<std::int32_t>());
    EXPECT_EQ(nullptr, InputEvents::onEdge);

    // Four entries in all: two from the first call, b alone from the second, and one from the list
    // without arguments.
    EXPECT_EQ((std::vector<std::string>{"a(0)", "b(0)", "b(1)", "a()"}), Texts(log));
}
} // namespace
