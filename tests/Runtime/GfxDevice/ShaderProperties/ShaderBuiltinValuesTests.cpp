/*
 * Checks the built-in shader vectors that depend on time and colour space, and the default texture
 * environments. A test calls the function that fills the values, then reads them back by index
 * from the current device, so the indices are part of what is checked. The fixture starts the
 * engine base, installs the fake services and then makes a device; teardown removes the last two
 * in reverse order. The colour space comes from the fake world and is read when the values are
 * filled, so a test sets it first and fills afterwards.
 */
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class ShaderBuiltinValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        world = &InstallFakeShaderServices();
        SetGfxDevice(new CountingDevice());
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        UninstallFakeShaderServices();
    }

    // Reads the current device's values, not the builtins of the fake world, since
    // SetBuiltinTimeValues writes to the device.
    Vector4f Vector(int index) const { return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index); }

    // Owned by the fake services; dangles once UninstallFakeShaderServices has run.
    FakeShaderWorld* world = nullptr;
};

void ExpectVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_FLOAT_EQ(actual.w, w);
}
} // namespace

TEST_F(ShaderBuiltinValues, TimeVectorsAtTwoSeconds)
{
    SetBuiltinTimeValues(2.0f);
    const float pi = 3.1415927f;
    // For a time t the components are t/20, t, 2t and 3t.
    ExpectVector(Vector(70), 0.1f, 2.0f, 4.0f, 6.0f);
    // Sines of t/8, t/4, t/2 and t; vector 72 holds the cosines of the same angles.
    ExpectVector(Vector(71), std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f));
    ExpectVector(Vector(72), std::cos(0.25f), std::cos(0.5f), std::cos(1.0f), std::cos(2.0f));
    EXPECT_FLOAT_EQ(Vector(73).x, 2.0f);
    // Components are t, 2t, 3t and 4t with whole multiples of pi taken off: 8 lies between 2 pi
    // and 3 pi, so 2 pi goes. The subtraction cancels leading digits, hence an absolute tolerance.
    EXPECT_NEAR(Vector(73).y, 4.0f - pi, 1e-6f);
    EXPECT_NEAR(Vector(73).z, 6.0f - pi, 1e-6f);
    EXPECT_NEAR(Vector(73).w, 8.0f - 2.0f * pi, 1e-6f);
    // No time manager here: a delta time of 0, clamped to 0.005.
    ExpectVector(Vector(74), 0.005f, 200.0f, 0.005f, 200.0f);
}

TEST_F(ShaderBuiltinValues, DeltaTimesAreClampedToAFifthOfASecondAndFiveMilliseconds)
{
    struct Case
    {
        float delta;
        float smooth;
        float clampedDelta;
        float clampedSmooth;
    };
    // Both times are held within 0.005 to 0.2 before their reciprocals are taken, so a smooth time
    // of 0 gives 200 and not a division by zero.
    const Case cases[] = {{1.0f, 0.0f, 0.2f, 0.005f}, {0.02f, 0.5f, 0.02f, 0.2f}, {0.001f, 0.1f, 0.005f, 0.1f}};
    BuiltinShaderParamValues values;
    for (const Case& c : cases)
    {
        WriteShaderTimeValues(values, 1.0f, c.delta, c.smooth, 0);
        ExpectVector(values.GetVectorParam(74), c.clampedDelta, 1.0f / c.clampedDelta, c.clampedSmooth,
                     1.0f / c.clampedSmooth);
    }
}

TEST_F(ShaderBuiltinValues, ColorSpaceConstantsFollowTheActiveSpace)
{
    world->activeColorSpace = 0;
    SetBuiltinTimeValues(0.0f);
    ExpectVector(Vector(84), 0.5f, 0.5f, 0.5f, 0.5f);
    ExpectVector(Vector(85), 2.0f, 2.0f, 2.0f, 2.0f);
    ExpectVector(Vector(86), 0.22f, 0.707f, 0.071f, 0.0f);
    ExpectVector(Vector(87), 0.57937318f, 0.021774162f, 97.005867f, 0.60024792f);
    ExpectVector(Vector(98), 0.22092226f, 0.22092226f, 0.22092226f, 1.0f - 0.22092226f);

    world->activeColorSpace = 1;
    // Changing the space has no effect on values already written; they must be filled again. Mid
    // grey 0.5 then becomes 0.21404114 while its alpha stays 0.5.
    SetBuiltinTimeValues(0.0f);
    ExpectVector(Vector(84), 0.21404114f, 0.21404114f, 0.21404114f, 0.5f);
    ExpectVector(Vector(85), 4.5947938f, 4.5947938f, 4.5947938f, 2.0f);
    ExpectVector(Vector(86), 0.039681915f, 0.45802179f, 0.0060965396f, 1.0f);
    ExpectVector(Vector(87), 0.78539819f, 0.15915494f, 8.0f, 0.79788452f);
    ExpectVector(Vector(98), 0.04000205f, 0.04000205f, 0.04000205f, 1.0f - 0.04000205f);
}

TEST_F(ShaderBuiltinValues, DefaultsAreMadeOnceAndRemadeAfterCleanup)
{
    InitShaderValueDefaults();
    EXPECT_EQ(GetGlobalMaximumShaderLOD(), 2147483647);
    for (int dimension = 0; dimension <= 5; ++dimension)
    {
        const Glintform::TexEnv* texEnv = GetDefaultTexEnv(dimension);
        EXPECT_EQ(texEnv->GetCurrentDimension(), dimension);
        EXPECT_EQ(texEnv->GetExpectedDimension(), dimension);
        EXPECT_EQ(texEnv->GetAssignedTextureID(), 0);
        EXPECT_EQ(texEnv->GetSTOffset(), -1);
        EXPECT_FALSE(texEnv->GetDefaultTextureName().IsValid());
    }
    Glintform::TexEnv* first = GetDefaultTexEnv(2);
    InitShaderValueDefaults();
    EXPECT_EQ(GetDefaultTexEnv(2), first);
    CleanupShaderValueDefaults();
    // Asking is enough to make the defaults again, without another init call. The address is not
    // compared with the first one, as a new object may land in the same place.
    EXPECT_NE(GetDefaultTexEnv(2), nullptr);
}
