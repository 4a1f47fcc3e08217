/*
 * Checks how shader tag strings become numbers: registry IDs, render queues, light modes with
 * their render paths, and the soft vegetation option. Tests that depend on registry contents or
 * logged errors use a fixture that rebuilds the registry and captures error messages, so the IDs
 * they expect do not depend on which tests ran before. The render queue and option parsers are
 * tested without that fixture.
 */
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Global because the log callback is a plain function with no context argument through which to
// reach the fixture.
std::vector<std::string> g_Errors;

void CaptureErrors(const char* message, const char*, LogType type)
{
    if (type == kLogTypeError)
        g_Errors.emplace_back(message);
}

class ShaderTags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        // IDs are handed out in order of first use, so strings left from an earlier test would
        // shift the 12 and 13 expected below. The registry is rebuilt for that reason.
        ShaderTagRegistry::Destroy();
        ShaderTagRegistry::Create();
        g_Errors.clear();
        SetLogTypeCallback(CaptureErrors, false);
    }
    // Uninstalls the callback, so messages from later tests do not land in g_Errors.
    void TearDown() override { SetLogTypeCallback(nullptr, false); }
};
} // namespace

TEST_F(ShaderTags, PreregisteredIdsIgnoreCaseAndNewStringsFollow)
{
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("lightmode"), 0);
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("LightMode"), kShaderTagLightMode);
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("True"), kShaderTagTrue);
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("ShadowSupport"), 11);
    // IDs 0 to 11 are taken at creation, so 12 has no name until "RenderType" claims it just
    // below.
    EXPECT_EQ(ShaderTagRegistry::GetName(12), "<unknown tag>");

    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("RenderType"), 12);
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("RENDERTYPE"), 12);
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Opaque"), 13);
    // The first spelling is kept.
    EXPECT_EQ(ShaderTagRegistry::GetName(12), "RenderType");
    EXPECT_EQ(ShaderTagRegistry::GetName(3), "Vertex");
    EXPECT_EQ(ShaderTagRegistry::GetName(-1), "<unknown tag>");
    EXPECT_EQ(ShaderTagRegistry::GetName(500), "<unknown tag>");
}

TEST(ShaderTagParsing, RenderQueueValuesStartWithAQueueName)
{
    struct Case
    {
        const char* value;
        bool parses;
        int queue;
    };
    // A known name comes first, in any case, then optionally an offset. "Background+5junk" gives
    // 1000 + 5 = 1005 because text after the digits is ignored, while "GeometryX" and "Geometry+"
    // fail for want of a number.
    const Case cases[] = {
        {"Geometry", true, 2000},     {"Geometry+1", true, 2001},     {"GEOMETRY 1", true, 2001},
        {"GeometryX", false, -7},     {"AlphaTest", true, 2450},      {"Transparent-100", true, 2900},
        {"overlay", true, 4000},      {"Background+5junk", true, 1005}, {"2500", false, -7},
        {"", false, -7},              {"Geometry+", false, -7},
        // A huge offset clamps instead of overflowing.
        {"Geometry+99999999999999999999", true, 2147483647},
    };
    for (const Case& c : cases)
    {
        // No case yields -7, so finding it afterwards shows that a failed parse left the output
        // alone.
        int queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.value, queue), c.parses) << c.value;
        EXPECT_EQ(queue, c.queue) << c.value;
    }
}

TEST_F(ShaderTags, LightModesMatchIgnoringCaseAndUnknownOnesAreReported)
{
    EXPECT_EQ(ParseLightMode("ForwardAdd"), kLightModeForwardAdd);
    EXPECT_EQ(ParseLightMode("FORWARDADD"), 5);
    EXPECT_EQ(ParseLightMode("meta"), 11);
    EXPECT_EQ(ParseLightMode("Always"), 0);
    EXPECT_TRUE(g_Errors.empty());

    // An unknown mode falls back to Always, which is also a valid result; the logged error is what
    // tells the two apart.
    EXPECT_EQ(ParseLightMode("Forward"), kLightModeAlways);
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Invalid lightMode: Forward");

    // Indexed by light mode: ForwardAdd is 5, for example, and entry 5 expects path 2.
    const int expectedPaths[kLightModeCount] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};
    for (int mode = 0; mode < kLightModeCount; ++mode)
        EXPECT_EQ(GetLightModeRenderPath(mode), expectedPaths[mode]) << mode;
    EXPECT_EQ(GetLightModeRenderPath(-1), kRenderPathNone);
}

TEST(ShaderTagParsing, RequireOptionsLooksForSoftVegetationAnywhere)
{
    EXPECT_TRUE(RequiresSoftVegetation("SoftVegetation"));
    EXPECT_TRUE(RequiresSoftVegetation("other softvegetation"));
    // The option is searched for as one word, so a space inside it prevents the match.
    EXPECT_FALSE(RequiresSoftVegetation("Soft Vegetation"));
    EXPECT_FALSE(RequiresSoftVegetation(""));
}
