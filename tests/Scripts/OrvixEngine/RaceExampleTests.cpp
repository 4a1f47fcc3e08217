// The guide's second worked example behaves as its script text says, and
// reflection sees it as the script declares it.
#include "RaceExample.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace Samples;

namespace
{
// Keeps the arguments of the latest event, each call overwriting the one before. It does not
// implement IScorable, so it also serves as the object for which the interface cast must fail.
struct LapListener : System::Object
{
    Racer* m_Racer;
    std::int32_t m_Lap;
    float m_Seconds;
    void OnLap(Racer* racer, std::int32_t lap, float seconds)
    {
        m_Racer = racer;
        m_Lap = lap;
        m_Seconds = seconds;
    }
};
ORVIX_SCRIPT_CLASS(LapListener, "Samples.dll", "Samples")
{
    // Only the method is registered; the tests read the fields directly as C++ members.
    ORVIX_METHODS(OnLap);
}

std::string Text(System::String* string)
{
    return ScriptStringToUTF8(string);
}

TEST(RaceExample, VirtualsBaseCallsAndInterfaceDispatch)
{
    // Both objects are held as Vehicle pointers, so the expected texts and speeds can only come
    // from virtual dispatch.
    Vehicle* racer = ScriptNew<Racer>(ORVIX_STR("Ann"), 3);
    Vehicle* boosted = ScriptNew<BoostedRacer>(ORVIX_STR("Bo"), 3);
    EXPECT_EQ("Racer R-Ann lap 0", Text(racer->Describe()));
    // Each override prepends its word to its base's text: Vehicle gives "R-Bo lap 0", Racer adds
    // "Racer " and BoostedRacer adds "Boosted ".
    EXPECT_EQ("Boosted Racer R-Bo lap 0", Text(boosted->Describe()));
    EXPECT_EQ(200.0f, racer->TopSpeed());
    EXPECT_EQ(300.0f, boosted->TopSpeed());

    // CompleteLap is declared on Racer and not on Vehicle, so the pointer has to be cast first.
    ScriptCast<Racer>(boosted)->CompleteLap(10.0f);
    IScorable* scorable = ScriptCast<IScorable>(boosted);
    // One finished lap is worth 10 points. ResetScore acts on the same object through the
    // interface and brings the lap count back to 0.
    EXPECT_EQ(10, scorable->GetPoints());
    scorable->ResetScore();
    EXPECT_EQ(0, scorable->GetPoints());
    // ScriptAs answers with null when the type does not fit, instead of raising.
    EXPECT_EQ(nullptr, ScriptAs<IScorable>(ScriptNew<LapListener>()));
}

TEST(RaceExample, LapsLogRaiseTheEventAndBoxRecords)
{
    Racer* racer = ScriptNew<Racer>(ORVIX_STR("Cy"), 2);
    LapListener* listener = ScriptNew<LapListener>();
    ScriptEventAdd(racer->LapDone, ScriptDelegateNew<LapCompleted, &LapListener::OnLap>(listener));
    racer->CompleteLap(12.345f);
    racer->CompleteLap(9.5f);
    EXPECT_EQ(racer, listener->m_Racer);
    // The event fires for both laps, so the listener is left with the values of the second.
    EXPECT_EQ(2, listener->m_Lap);
    EXPECT_EQ(9.5f, listener->m_Seconds);
    ASSERT_EQ(2, racer->m_Log->get_Count());
    // F2 rounds 12.345 to 12.35 and pads 9.5 to 9.50.
    EXPECT_EQ("lap 1: 12.35s", Text(racer->m_Log->get_Item(0)));
    EXPECT_EQ("lap 2: 9.50s", Text(racer->m_Log->get_Item(1)));

    // LastRecord reads the time at m_Lap - 1, here index 1, and returns the struct boxed.
    const LapRecord record = ScriptUnbox<LapRecord>(racer->LastRecord());
    EXPECT_EQ(2, record.Lap);
    EXPECT_EQ(9.5f, record.Seconds);

    try
    {
        // The array was made for two laps and m_Lap is already 2, so this call must raise before
        // it touches the array.
        racer->CompleteLap(1.0f);
        FAIL() << "a third lap of two";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* exception = ScriptCatch<System::InvalidOperationException>(wrapper);
        ASSERT_NE(nullptr, exception);
        EXPECT_EQ("race over", Text(exception->get_Message()));
    }
    try
    {
        // The race is already over, yet the argument exception is expected because CompleteLap
        // checks the time first.
        racer->CompleteLap(0.0f);
        FAIL() << "a lap of no time";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* exception = ScriptCatch<System::ArgumentOutOfRangeException>(wrapper);
        ASSERT_NE(nullptr, exception);
        EXPECT_EQ("seconds", Text(exception->m_ParamName));
    }
    // A new delegate with the same target and method matches the one added earlier. Removing the
    // last entry leaves the event null, which is what CompleteLap tests before it invokes.
    ScriptEventRemove(racer->LapDone, ScriptDelegateNew<LapCompleted, &LapListener::OnLap>(listener));
    EXPECT_EQ(nullptr, racer->LapDone);
}

TEST(RaceExample, StaticConstructorRunsBeforeTheFirstInstance)
{
    // The test compares a difference because other tests in the same process also create racers
    // and raise the shared count.
    const std::int32_t before = Racer::s_Count;
    ScriptNew<BoostedRacer>(ORVIX_STR("Di"), 1);
    // StaticCtor sets the count to 0, so it has to run before the instance constructor adds one;
    // run later, it would wipe out the increment.
    EXPECT_EQ(before + 1, Racer::s_Count.Get());
    EXPECT_EQ("R-", Text(Racer::s_Prefix.Get()));
    const ScriptField* count = ScriptClassGetField(ScriptClassOf<Racer>(), "s_Count");
    ASSERT_NE(nullptr, count);
    // Reflection must point at the very storage the C++ code uses, not at a copy.
    EXPECT_EQ(static_cast<std::int32_t>(Racer::s_Count),
              *static_cast<const std::int32_t*>(count->staticAddress));
}

TEST(RaceExample, ReflectionSeesTheDeclaredMembersAndDispatchesByName)
{
    ScriptClass* vehicle = ScriptClassOf<Vehicle>();
    const char* const fieldNames[] = {"m_Lap", "m_Speed", "m_Name", "m_LapTimes", "m_Log"};
    // Only the fields Vehicle itself registers are counted, in the order of its ORVIX_FIELDS list.
    ASSERT_EQ(5, vehicle->fieldCount);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(fieldNames[i], vehicle->fields[i].name);
    Vehicle* probe = ScriptNew<Racer>(ORVIX_STR("Fay"), 1);
    EXPECT_EQ(reinterpret_cast<char*>(&probe->m_Log) - reinterpret_cast<char*>(probe),
              ScriptClassGetField(vehicle, "m_Log")->offset);
    EXPECT_TRUE((vehicle->flags & kScriptTypeAttrAbstract) != 0);
    // BoostedRacer gets IScorable through Racer, so the subclass test has to follow parents and
    // interfaces alike.
    EXPECT_TRUE(ScriptClassIsSubclassOf(ScriptClassOf<BoostedRacer>(), ScriptClassOf<IScorable>()));
    EXPECT_TRUE(ScriptClassIsSubclassOf(vehicle, ScriptClassOf<OrvixEngine::Object>()));
    ScriptClass* record = ScriptClassOf<LapRecord>();
    EXPECT_TRUE(record->isValueType);
    // Offsets of value type fields include the object header, as in a boxed LapRecord, although
    // the plain struct has none.
    EXPECT_EQ(static_cast<std::int32_t>(kScriptObjectHeaderSize + offsetof(LapRecord, Seconds)),
              ScriptClassGetField(record, "Seconds")->offset);

    Racer* boosted = ScriptNew<BoostedRacer>(ORVIX_STR("Ed"), 2);
    const ScriptMethod* describe = ScriptClassFindMethod(vehicle, "Describe", 0, 0);
    ASSERT_NE(nullptr, describe);
    // The lookup on Vehicle yields the base method; resolving it against the object finds the
    // override that must be called.
    const ScriptMethod* resolved = ScriptResolveVirtualMethod(boosted, describe);
    EXPECT_EQ(ScriptClassOf<BoostedRacer>(), resolved->klass);
    auto* text = reinterpret_cast<System::String*>(resolved->invoker(resolved, boosted, nullptr));
    EXPECT_EQ("Boosted Racer R-Ed lap 0", Text(text));

    // BoostedRacer does not register CompleteLap, so the search has to continue into Racer. The 1
    // is the number of parameters.
    const ScriptMethod* complete = ScriptClassFindMethod(ScriptClassOf<BoostedRacer>(), "CompleteLap", 1, 0);
    ASSERT_NE(nullptr, complete);
    float seconds = 3.0f;
    // The invoker takes an array of pointers to the argument values, so seconds must stay alive
    // during the call.
    void* arguments[] = {&seconds};
    complete->invoker(complete, boosted, arguments);
    EXPECT_EQ(1, boosted->m_Lap);
    const ScriptMethod* ctor = ScriptClassFindMethod(ScriptClassOf<Racer>(), ".ctor", 2, 0);
    ASSERT_NE(nullptr, ctor);
}

TEST(RaceExample, ARaisedExceptionRecordsWhereItCameFrom)
{
    Racer* racer = ScriptNew<Racer>(ORVIX_STR("Gus"), 1);
    const ScriptMethod* complete = ScriptClassFindMethod(ScriptClassOf<Racer>(), "CompleteLap", 1, 0);
    float seconds = -1.0f;
    void* arguments[] = {&seconds};
    try
    {
        complete->invoker(complete, racer, arguments);
        FAIL() << "a negative lap time";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        const std::string trace = Text(wrapper.GetException()->get_StackTrace());
        // The raising method once, with the file and line of the raise.
        EXPECT_EQ(0u, trace.find("  at Samples.Racer.CompleteLap(float) in ")) << trace;
        // The line number is left out of the check, so edits to that source file do not break the
        // test.
        EXPECT_NE(std::string::npos, trace.find("tests/Scripts/OrvixEngine/RaceExample.cpp:")) << trace;
        // The call goes through the invoker, and the trace must not list the same method again as
        // a frame without a file.
        EXPECT_EQ(std::string::npos, trace.find("  at Samples.Racer.CompleteLap ()\n")) << trace;
    }
}
} // namespace
