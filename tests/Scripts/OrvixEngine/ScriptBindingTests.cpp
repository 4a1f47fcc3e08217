// Binding resolution on the managed side: first call resolves by the full
// name (falling back to the name without its parameter list) and caches it;
// a name nobody registered raises MissingMethodException, never crashes.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <gtest/gtest.h>

namespace
{
int g_Calls = 0;

std::int32_t TwiceBody(std::int32_t value)
{
    ++g_Calls;
    return value * 2;
}

// Two managed members that end in one binding share its slot.
ScriptBinding<std::int32_t(std::int32_t)> s_Twice("Tests.Bindings::Twice(System.Int32)");
std::int32_t Twice(std::int32_t value)
{
    return s_Twice(value);
}
std::int32_t Quadruple(std::int32_t value)
{
    return s_Twice(s_Twice(value));
}

ScriptBinding<std::int32_t()> s_Missing("Tests.Bindings::Missing()");

TEST(ScriptBinding, ResolvesThroughTheNameWithoutParametersAndCaches)
{
    RegisterInternalCall("Tests.Bindings::Twice", reinterpret_cast<const void*>(&TwiceBody));
    g_Calls = 0;
    EXPECT_FALSE(s_Twice.IsResolved());
    EXPECT_EQ(14, Twice(7));
    EXPECT_TRUE(s_Twice.IsResolved());
    EXPECT_EQ(12, Quadruple(3));
    EXPECT_EQ(3, g_Calls);
    EXPECT_STREQ("Tests.Bindings::Twice(System.Int32)", s_Twice.GetFullName());
}

TEST(ScriptBinding, AnUnregisteredNameRaisesMissingMethodAtTheCall)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            s_Missing();
            FAIL() << "no exception";
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            EXPECT_NE(nullptr, ScriptCatch<System::MissingMethodException>(wrapper));
        }
        EXPECT_FALSE(s_Missing.IsResolved()) << "nothing cached";
    }
}
} // namespace
