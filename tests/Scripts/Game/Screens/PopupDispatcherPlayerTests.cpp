// The popup dispatcher with test rows over the canvas scene's two screens:
// opening sounds (and the timed loop of type 3), tracked and untracked
// types, the hide forms, a destroyed popup, the auto-hide of type 10, the
// message popup by its kind, unregistered types, and the player store's tier
// popup at its routine's times.
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/Menu/SettingsPopup.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"

#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ScreensTests;
using Kelvandor::GameAudio;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupRow;
using Kelvandor::PopupType;
using Kelvandor::ScreenBase;
using KelvandorTests::StepFrames;

// The scene's screens, kept alive by the scene.
ScreenBase* s_One;
ScreenBase* s_Two;
// Set by the test that creates this popup at run time. The row reads the variable when it is asked
// for its instance, so registering while it is still null is fine.
ScreenBase* s_Runtime;
// One entry per logged show or hide, in call order. Steps clear it in between, so a comparison
// sees just the calls made since the last clear.
std::vector<std::string> s_Log;

void Note(const std::string& text)
{
    s_Log.push_back(text);
}

// Writes a null string as "null", so the log tells a missing argument from an empty one.
std::string Text(System::String* text)
{
    return text == nullptr ? "null" : ScriptStringToUTF8(text);
}

// The opening sound the effect source was last given, then cleared.
std::string TakeEffectSound()
{
    GameAudio* audio = GameAudio::instance;
    OrvixEngine::AudioClip* clip = audio->effectSource->get_clip();
    // Without this, a following show that plays nothing would still find the earlier clip and
    // report its sound instead of "none".
    audio->effectSource->set_clip(nullptr);
    // Clips are recognised by pointer, not by name. One that is none of these four is reported as
    // "other", so an unexpected sound fails the comparison instead of passing for silence.
    const std::pair<OrvixEngine::AudioClip*, const char*> known[] = {{audio->sound11Clip, "11"},
                                                                     {audio->sound12Clip, "12"},
                                                                     {audio->sound27Clip, "27"},
                                                                     {audio->sound28Clip, "28"}};
    for (const auto& [candidate, name] : known)
    {
        if (clip == candidate)
            return name;
    }
    return clip == nullptr ? "none" : "other";
}

// A failed ASSERT leaves this function but not the test that called it, which is why the tests
// check HasFatalFailure right after the call.
void RegisterTestRows()
{
    s_One = KelvandorTests::FindBehaviour<ScreenBase>("ScreenOne");
    s_Two = KelvandorTests::FindBehaviour<ScreenBase>("ScreenTwo");
    ASSERT_NE(nullptr, s_One);
    ASSERT_NE(nullptr, s_Two);
    // The lambdas capture nothing and read the static pointers when called, so the rows follow
    // whatever screens the variables hold at that moment.
    const auto one = []() { return s_One; };
    const auto two = []() { return s_Two; };
    // Shows the screen first and then logs the values it was handed. An object argument is noted
    // by its presence only: a show with "a", an object, 4, "b" and true logs "show a 4 b true
    // object".
    const auto show = [](ScreenBase* popup, System::String* v2, System::Object* v3, std::int32_t v4,
                         System::String* v5, bool v6)
    {
        popup->Show(1.6f);
        Note("show " + Text(v2) + " " + std::to_string(v4) + " " + Text(v5) +
             (v6 ? " true" : " false") + (v3 != nullptr ? " object" : ""));
    };
    PopupRow row;
    row.instance = one;
    row.show = show;
    // A sound of -1 means that no opening sound is played. The first element spells out std::pair,
    // and the bare braces after it take that type.
    for (auto [type, sound] : {std::pair{PopupType::VideoReward, -1},
                               {PopupType::CoinPurchase, 12},
                               {PopupType::RankUp, -1},
                               {PopupType::Gift, 12}})
    {
        row.type = type;
        row.openingSound = sound;
        ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    }
    // The row keeps the show entry from above and changes type, instance and sound. Type 3 uses
    // the second screen, so a popup shown on the first one does not replace it.
    row.type = PopupType::CurrencyReward;
    row.instance = two;
    row.openingSound = 11;
    ASSERT_TRUE(PopupDispatcher::RegisterRow(row));

    // These types are shown through showResult; the plain show entry stays unset, so Show refuses
    // them.
    PopupRow result;
    result.type = PopupType::RewardReceived;
    result.instance = one;
    result.showResult =
        [](ScreenBase* popup, System::String* text, std::int32_t first, std::int32_t second)
    {
        popup->Show(1.6f);
        Note("result " + Text(text) + " " + std::to_string(first) + " " + std::to_string(second));
    };
    // Hides and leaves its own mark in the log, which tells this row's hide from the one the
    // dispatcher supplies.
    result.hide = [](ScreenBase* popup)
    {
        popup->Hide(true, 2.0f);
        Note("own hide");
    };
    ASSERT_TRUE(PopupDispatcher::RegisterRow(result));
    result.type = PopupType::BonusReward;
    // With no hide of its own, type 15 falls back to the dispatcher's form, which the log shows as
    // "hidden false".
    result.hide = nullptr;
    ASSERT_TRUE(PopupDispatcher::RegisterRow(result));

    PopupRow message;
    message.type = PopupType::RewardMessage;
    message.instance = two;
    // Takes a whole record instead of separate values; the log keeps its id.
    message.showMessage = [](ScreenBase* popup, Kelvandor::RewardItem* record)
    {
        popup->Show(1.6f);
        Note("message " + Text(record->id));
    };
    ASSERT_TRUE(PopupDispatcher::RegisterRow(message));

    // Show and hide just log and do not touch the popup they are given, so the log tells whether
    // the dispatcher called them for a popup that has been destroyed.
    PopupRow runtime;
    runtime.type = PopupType::TrackRecord;
    runtime.instance = []() { return s_Runtime; };
    runtime.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t, System::String*,
                      bool) { Note("runtime show"); };
    runtime.hide = [](ScreenBase*) { Note("runtime hide"); };
    ASSERT_TRUE(PopupDispatcher::RegisterRow(runtime));
}

// A script object to serve as the target of the hidden callback; it puts the flag it receives into
// the shared log.
struct HiddenFlags : System::Object
{
    void OnHidden(bool flag) { Note(flag ? "hidden true" : "hidden false"); }
};

// Assigns the callback, so an earlier listener on the screen is replaced rather than joined.
void ListenForHides(ScreenBase* screen)
{
    screen->hiddenCallback =
        ScriptDelegateNew<Kelvandor::ScreenHiddenCallback, &HiddenFlags::OnHidden>(
            ScriptNew<HiddenFlags>());
}

// A null kind leaves the id null, which makes the record that ShowMessage has to refuse.
Kelvandor::RewardItem* Message(const char* kind)
{
    auto* record = ScriptNew<Kelvandor::RewardItem>();
    record->id = kind == nullptr ? nullptr : ScriptStringNew(kind);
    return record;
}
} // namespace

namespace
{
ORVIX_SCRIPT_CLASS(HiddenFlags, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    // OnHidden is the method ListenForHides binds its delegate to.
    ORVIX_METHODS(OnHidden);
}
} // namespace

namespace
{
// Adds nothing to the base fixture; it gives these tests their own suite name.
class PopupDispatcherInThePlayer : public ScreensPlayerTest
{
};
} // namespace

TEST_F(PopupDispatcherInThePlayer, RowsGiveTheirSoundsEntriesTrackingAndHideForms)
{
    RegisterTestRows();
    ASSERT_FALSE(HasFatalFailure());
    ListenForHides(s_One);

    // Sounds per row, values handed through, tracking.
    TakeEffectSound();
    // s_Two stands in here as just any object, to show that the third argument is handed through;
    // the popup shown is still s_One.
    EXPECT_EQ(s_One, PopupDispatcher::Show(PopupType::CoinPurchase, ORVIX_STR("a"), s_Two, 4,
                                           ORVIX_STR("b"), true));
    EXPECT_EQ("12", TakeEffectSound());
    EXPECT_EQ(s_One, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase));
    EXPECT_EQ(s_One, PopupDispatcher::Show(PopupType::Gift));
    EXPECT_EQ("12", TakeEffectSound());
    EXPECT_EQ(s_One, PopupDispatcher::Show(PopupType::VideoReward));
    EXPECT_EQ("none", TakeEffectSound());
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::VideoReward)) << "not tracked";
    EXPECT_EQ(s_One, PopupDispatcher::Show(PopupType::RankUp));
    EXPECT_EQ("none", TakeEffectSound());
    EXPECT_EQ(std::vector<std::string>({"show a 4 b true object", "show null 0 null false",
                                        "show null 0 null false", "show null 0 null false"}),
              s_Log);
    s_Log.clear();

    // Refused rows: outside the table, without an instance, without the
    // entry or hide of their type.
    {
        // Limited to this block, so the count of four at its end covers the refusals alone: one
        // report for each.
        ReportCapture report;
        PopupRow refused;
        refused.instance = []() { return s_One; };
        refused.type = PopupType(1);
        refused.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t,
                          System::String*, bool) {};
        EXPECT_FALSE(PopupDispatcher::RegisterRow(refused));
        // The row now has a valid type, an instance and a show entry, and still fails for want of
        // a hide.
        refused.type = PopupType::Notice;
        EXPECT_FALSE(PopupDispatcher::RegisterRow(refused)) << "9 needs its own hide";
        refused.type = PopupType::RewardMessage;
        EXPECT_FALSE(PopupDispatcher::RegisterRow(refused)) << "12 needs its message entry";
        refused.type = PopupType::Settings;
        // The type is one that can be registered and the show entry is set, which leaves the
        // missing instance as the reason for the refusal.
        refused.instance = nullptr;
        EXPECT_FALSE(PopupDispatcher::RegisterRow(refused));
        EXPECT_EQ(4, static_cast<int>(report.Messages().size()));
    }

    // Not rows: 1, an unregistered 6; 10, 12 and 15 only through their entries.
    PopupDispatcher::UnregisterRow(PopupType::Settings);
    for (PopupType type : {PopupType(1), PopupType::Settings, PopupType::RewardReceived,
                           PopupType::RewardMessage, PopupType::BonusReward, PopupType(40)})
        EXPECT_EQ(nullptr, PopupDispatcher::Show(type)) << static_cast<int>(type);
    // Puts the game's own settings row back, since the table is shared with later tests.
    Kelvandor::SettingsPopup::RegisterPopupRow();
    // The reverse case: type 2 has a show entry but none for results, so the result form returns
    // null and logs nothing.
    EXPECT_EQ(nullptr, PopupDispatcher::ShowResultPopup(PopupType::CoinPurchase, nullptr, 1, 2));
    EXPECT_TRUE(s_Log.empty());

    // Hide forms: the table's (true, 2.0) and 15's (false, 2.0).
    PopupDispatcher::Hide(PopupType::VideoReward);
    PopupDispatcher::Hide(PopupType::CoinPurchase);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::CoinPurchase));
    // The first hide dropped the tracked popup, so this one finds nothing and adds no second
    // "hidden true".
    PopupDispatcher::Hide(PopupType::CoinPurchase);
    EXPECT_EQ(s_One,
              PopupDispatcher::ShowResultPopup(PopupType::BonusReward, ORVIX_STR("key"), 3, 5));
    EXPECT_EQ(s_One, PopupDispatcher::CurrentPopup(PopupType::BonusReward));
    PopupDispatcher::Hide(PopupType::BonusReward);
    // The untracked video popup's hide leaves no trace, type 2 gives one "hidden true", and type
    // 15 gives its result line and "hidden false".
    EXPECT_EQ(std::vector<std::string>({"hidden true", "result key 3 5", "hidden false"}), s_Log);
    s_Log.clear();

    // The message popup by its kind text; a record without one is refused.
    const std::pair<const char*, const char*> kinds[] = {{"version_notice_1", "27"},
                                                         {"one_time_notice_1", "27"},
                                                         {"daily_1", "28"},
                                                         {"version_notice_12", "28"}};
    // The text has to match as a whole: "version_notice_1" gives 27, while "version_notice_12",
    // which merely begins with it, gives 28 like any other kind here.
    for (const auto& [kind, sound] : kinds)
    {
        EXPECT_EQ(s_Two, PopupDispatcher::ShowMessage(Message(kind)));
        EXPECT_EQ(sound, TakeEffectSound()) << kind;
    }
    EXPECT_EQ(s_Two, PopupDispatcher::CurrentPopup(PopupType::RewardMessage));
    EXPECT_TRUE(Raises<System::NullReferenceException>(
        [] { PopupDispatcher::ShowMessage(Message(nullptr)); }));

    // A popup destroyed after its show counts as none.
    {
        // The component wakes as soon as it is added, before its root and content can be set. The
        // expected exception is captured here, and the component exists all the same.
        ReportCapture report;
        auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("RuntimePopup"));
        s_Runtime = holder->AddComponent<ScreenBase>();
        EXPECT_EQ(1, report.CountContaining("NullReferenceException"))
            << "woke without its objects";
    }
    ASSERT_NE(nullptr, s_Runtime);
    EXPECT_EQ(s_Runtime, PopupDispatcher::Show(PopupType::TrackRecord));
    // Destroyed at once rather than at the end of the frame, so the hide below already meets a
    // dead popup that the dispatcher still has on record.
    OrvixEngine::Object::DestroyImmediate(s_Runtime->get_gameObject());
    s_Log.clear();
    PopupDispatcher::Hide(PopupType::TrackRecord);
    // A call to the row's hide would have logged "runtime hide".
    EXPECT_TRUE(s_Log.empty());
    EXPECT_TRUE(Raises<System::NullReferenceException>(
        [] { PopupDispatcher::Show(PopupType::TrackRecord); }))
        << "a row whose popup is not in the scene";
}

TEST_F(PopupDispatcherInThePlayer, TypeThreePlaysItsTimedLoopAndTypeTenHidesItselfAfterThreeSeconds)
{
    RegisterTestRows();
    ASSERT_FALSE(HasFatalFailure());
    GameAudio* audio = GameAudio::instance;

    TakeEffectSound();
    EXPECT_EQ(s_Two, PopupDispatcher::Show(PopupType::CurrencyReward, ORVIX_STR("coins"), nullptr,
                                           7, nullptr, false));
    EXPECT_EQ("11", TakeEffectSound());
    // Type 3 is shown but not tracked, so Hide could not reach it by its type.
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::CurrencyReward));
    // Another popup at once leaves the timed loop running.
    PopupDispatcher::Show(PopupType::CoinPurchase);
    EXPECT_EQ(audio->timedLoopClip, audio->timedLoopSource->get_clip());
    EXPECT_TRUE(audio->timedLoopSource->get_loop());
    // A frame is 0.05 s here: 12 frames make 0.6 s, and 4 more make 0.8 s, so the loop has to end
    // between the two.
    StepFrames(12);
    EXPECT_TRUE(audio->timedLoopSource->get_loop()) << "0.6 s";
    StepFrames(4);
    EXPECT_FALSE(audio->timedLoopSource->get_loop()) << "0.8 s: ended";

    // Type 10 twice within 3 s: the first auto-hide hides it early, the
    // second finds no popup.
    s_Log.clear();
    EXPECT_EQ(s_One,
              PopupDispatcher::ShowResultPopup(PopupType::RewardReceived, ORVIX_STR("t"), 1, 2));
    StepFrames(20);
    EXPECT_EQ(s_One,
              PopupDispatcher::ShowResultPopup(PopupType::RewardReceived, ORVIX_STR("t"), 3, 4));
    // 20 + 38 frames are 2.9 s after the first show. 4 more reach 3.1 s, past the first timer's
    // 3.0 s, although the second show is then just 2.1 s old.
    StepFrames(38);
    EXPECT_EQ(s_One, PopupDispatcher::CurrentPopup(PopupType::RewardReceived)) << "2.9 s";
    StepFrames(4);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RewardReceived)) << "3.1 s";
    // Runs on to 92 frames, or 4.6 s, past the second timer at 1.0 + 3.0 = 4.0 s. The single "own
    // hide" below proves that this timer hid nothing.
    StepFrames(30);
    EXPECT_EQ(std::vector<std::string>({"result t 1 2", "result t 3 4", "own hide"}), s_Log);
}

TEST_F(PopupDispatcherInThePlayer, AModeOneUnlockOfTwoShowsTheTierPopupAndHidesItAtTheRoutinesTimes)
{
    RegisterTestRows();
    ASSERT_FALSE(HasFatalFailure());
    ListenForHides(s_One);
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("Store"));
    auto* store = holder->AddComponent<Kelvandor::PlayerStore>();
    ASSERT_NE(nullptr, store);

    s_Log.clear();
    store->OnModeOneUnlock(2);
    // 38 frames are 1.9 s and 42 are 2.1 s, so the popup has to appear between them. 42 + 86 = 128
    // frames are 6.4 s and 132 are 6.6 s, which brackets the hide in the same way.
    StepFrames(38);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RankUp)) << "1.9 s";
    StepFrames(4);
    EXPECT_EQ(s_One, PopupDispatcher::CurrentPopup(PopupType::RankUp)) << "2.1 s";
    // The routine shows the popup with the type alone; the other values arrive as their defaults.
    EXPECT_EQ(std::vector<std::string>({"show null 0 null false"}), s_Log);
    StepFrames(86);
    EXPECT_EQ(s_One, PopupDispatcher::CurrentPopup(PopupType::RankUp)) << "6.4 s";
    StepFrames(4);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::RankUp)) << "6.6 s";
    // The "hidden true" comes from the dispatcher's hide, as the rank-up row has none of its own.
    EXPECT_EQ(std::vector<std::string>({"show null 0 null false", "hidden true"}), s_Log);
}
