// The guide's worked example behaves as its script text says.
#include "GuideExample.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace Samples;

namespace
{
// The value the fake clock returns. It is global because the native body is a plain function
// without an object to read from.
float g_TimeScale = 1.0f;

// The native body of Clock.timeScale.
float ClockGetTimeScaleBody()
{
    return g_TimeScale;
}

// Receives the event and keeps the last score and the number of calls, so a test can tell one call
// from two.
struct Listener : System::Object
{
    std::int32_t m_LastScore;
    std::int32_t m_Calls;
    void OnChanged(std::int32_t score)
    {
        m_LastScore = score;
        ++m_Calls;
    }
};

ORVIX_SCRIPT_CLASS(Listener, "Samples.dll", "Samples")
{
    ORVIX_METHODS(OnChanged);
}

// Narrows each UTF-16 unit to one char, which keeps the text intact for ASCII only.
std::string AsciiText(System::String* string)
{
    std::string out;
    for (std::int32_t i = 0; i < string->GetLength(); ++i)
        out += static_cast<char>(string->GetChars()[i]);
    return out;
}

class GuideExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name is registered without the "()" that the binding's own string carries.
        RegisterInternalCall("Samples.Clock::get_timeScale",
                             reinterpret_cast<const void*>(&ClockGetTimeScaleBody));
        // A test may change the scale, so each one starts again from 1.
        g_TimeScale = 1.0f;
    }
};

TEST_F(GuideExample, AddScalesRecordsAndRaisesTheEvent)
{
    ScoreKeeper* keeper = ScriptNew<ScoreKeeper>();
    Listener* listener = ScriptNew<Listener>();
    // The event starts out null, so the combine also covers adding the first handler.
    keeper->m_Changed = ScriptDelegateCombine(
        keeper->m_Changed, ScriptDelegateNew<ScoreChanged, &Listener::OnChanged>(listener));
    g_TimeScale = 2.0f;
    keeper->Add(3);
    keeper->Add(1);
    // At scale 2, 3 points add 6 and 1 point adds 2, which makes 8.
    EXPECT_EQ(8, keeper->GetScore());
    EXPECT_EQ(2, keeper->m_History->get_Count());
    EXPECT_EQ(2, listener->m_Calls);
    EXPECT_EQ(8, listener->m_LastScore);
    // The counter is static and other tests create keepers too, so only a lower bound holds in
    // whatever order they run.
    EXPECT_GE(ScoreKeeper::s_Created.Get(), 1);

    try
    {
        keeper->Add(-1);
        // Reached only when Add returns normally, which would otherwise let the test pass without
        // a raise.
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::ArgumentOutOfRangeException>(wrapper));
    }
    EXPECT_EQ(8, keeper->GetScore()) << "nothing changed";
}

TEST_F(GuideExample, VirtualInterfaceAndReflectionViews)
{
    ScoreKeeper* plain = ScriptNew<ScoreKeeper>();
    // The object is held through the base type, so Describe must find the override by dispatch.
    ScoreKeeper* bonus = ScriptNew<BonusKeeper>();
    bonus->Add(5);
    EXPECT_EQ("Score 0", AsciiText(plain->Describe()));
    EXPECT_EQ("Bonus! Score 5", AsciiText(bonus->Describe()));
    EXPECT_EQ(5, ScriptCast<IScored>(bonus)->GetScore());

    ScriptClass* klass = ScriptClassOf<ScoreKeeper>();
    ScriptField* score = ScriptClassGetField(klass, "m_Score");
    ASSERT_NE(nullptr, score);
    EXPECT_TRUE(
        ScriptAttributesContain(score->attributes, ScriptClassOf<SerializeFieldAttribute>()));
    // Add is declared on ScoreKeeper; looking it up through BonusKeeper shows that the search
    // reaches the parent class.
    ScriptMethod* add = ScriptClassFindMethod(ScriptClassOf<BonusKeeper>(), "Add", 1, 0);
    ASSERT_NE(nullptr, add);
    std::int32_t points = 2;
    // The invoker takes an array of pointers, so the integer is passed by its address.
    void* arguments[] = {&points};
    add->invoker(add, bonus, arguments);
    // The score was 5 from the direct call, and the invoked Add brings 2 more at scale 1.
    EXPECT_EQ(7, bonus->GetScore());
}
} // namespace
