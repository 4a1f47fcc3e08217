// The platform group that offers the on-screen keyboard to text fields,
// decided from the platform code the engine reports.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Scripts/OrvixEngine/Application.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
std::int32_t s_ReportedPlatform = 0;

std::int32_t ReportedPlatformBody()
{
    return s_ReportedPlatform;
}

TEST(Application, PlatformGroupAIsExactlyItsSevenCodes)
{
    RegisterInternalCall("OrvixEngine.Application::get_platform", reinterpret_cast<const void*>(&ReportedPlatformBody));
    for (std::int32_t code = -1; code <= 40; ++code)
    {
        s_ReportedPlatform = code;
        const bool inGroup =
            code == 8 || code == 11 || code == 21 || code == 22 || code == 23 || code == 26 || code == 30;
        EXPECT_EQ(inGroup, OrvixEngine::Application::get_isPlatformGroupA()) << code;
    }
}
} // namespace
