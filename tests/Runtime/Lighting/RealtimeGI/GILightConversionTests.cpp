/*
 * Checks how a Light is converted into the Enlighten input record: its type, colour, position,
 * direction, range and cone angles, and whether it takes part at all. The fixture makes a light
 * with a given intensity and bounce, and ConvertLightForGI fills a fresh record, returning false
 * for a light that is to be left out. Expected colours come from a gamma-to-linear curve written
 * out here, separate from the converter. The last test checks that the falloff table pointer stays
 * the caller's.
 */
#include "Runtime/Lighting/RealtimeGI/LightConversion/GILightConversion.h"

#include "Runtime/Base/Math/Quaternionf.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Enlighten::InputLight;

namespace
{
class GILightConversion : public LightTest
{
protected:
    Light& MakeGILight(int type, float intensity, float bounce, ColorRGBAf colour = {1, 1, 1, 1})
    {
        Light& light = MakeLight(type);
        light.SetColor(colour);
        light.SetIntensity(intensity);
        light.SetBounceIntensity(bounce);
        return light;
    }
    static InputLight FreshRecord()
    {
        InputLight record;
        // An area light is expected to end with this same value, so that case holds whether the
        // converter writes the type or leaves it alone.
        record.type = Enlighten::kInputLightNone;
        return record;
    }
};

// The sRGB curve below 1 and a plain 2.2 power from there on. The two meet at 1, where both give
// 1; larger inputs arise when intensity times bounce scales a colour past 1.
float Linear(float x)
{
    return x <= 0.04045f ? x / 12.92f
           : x < 1.0f    ? std::pow((x + 0.055f) / 1.055f, 2.4f)
                         : std::pow(x, 2.2f);
}
} // namespace

TEST_F(GILightConversion, TypesAndWhichLightsTakePart)
{
    // The type is filled in even when a light is refused: with bounce 0 a point light still yields
    // the point type but returns false. Callers must go by the return value, not by the type.
    const struct
    {
        int engineType;
        float bounce;
        std::int32_t kitType;
        bool converted;
    } cases[] = {
        {kLightSpot, 1.0f, Enlighten::kInputLightSpot, true},
        {kLightDirectional, 1.0f, Enlighten::kInputLightDirectional, true},
        {kLightPoint, 1.0f, Enlighten::kInputLightPoint, true},
        {3, 1.0f, Enlighten::kInputLightNone, false}, // an area light
        {kLightPoint, 0.0f, Enlighten::kInputLightPoint, false},
        {kLightDirectional, 0.0f, Enlighten::kInputLightDirectional, false},
    };
    for (const auto& test : cases)
    {
        InputLight record = FreshRecord();
        Light& light = MakeGILight(test.engineType, 1.0f, test.bounce);
        EXPECT_EQ(ConvertLightForGI(light, record), test.converted) << test.engineType;
        EXPECT_EQ(record.type, test.kitType) << test.engineType;
    }
}

TEST_F(GILightConversion, ColourIsScaledThenLinearAndAlphaOnlyScaled)
{
    // Intensity * bounce multiplies all four components, then the curve is applied to red, green
    // and blue. In the last case the factor is 2 * 2 = 4: red becomes 4, green 2 and blue 1 before
    // the curve, and alpha goes from 0.5 to 2.
    const struct
    {
        ColorRGBAf colour;
        float intensity, bounce;
        float linear[3];
        float alpha;
    } cases[] = {
        {{1, 1, 1, 1}, 1.0f, 1.0f, {1, 1, 1}, 1.0f},
        {{1, 1, 1, 1}, 0.5f, 1.0f, {Linear(0.5f), Linear(0.5f), Linear(0.5f)}, 0.5f},
        {{0.04f, 1, 0.5f, 1}, 1.0f, 1.0f, {0.04f / 12.92f, 1.0f, Linear(0.5f)}, 1.0f},
        {{1, 0.5f, 0.25f, 0.5f},
         2.0f,
         2.0f,
         {std::pow(4.0f, 2.2f), std::pow(2.0f, 2.2f), 1.0f},
         2.0f},
    };
    for (const auto& test : cases)
    {
        InputLight record = FreshRecord();
        ASSERT_TRUE(ConvertLightForGI(
            MakeGILight(kLightPoint, test.intensity, test.bounce, test.colour), record));
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(record.colour[c], test.linear[c]) << c;
        EXPECT_FLOAT_EQ(record.colour[3], test.alpha);
    }
    EXPECT_NEAR(Linear(0.5f), 0.214f, 0.001f);
}

TEST_F(GILightConversion, PositionDirectionRangeAndConeAngles)
{
    Light& spot = MakeGILight(kLightSpot, 1.0f, 1.0f);
    spot.SetSpotAngle(60.0f);
    spot.SetRange(7.0f);
    spot.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    spot.Precalc();
    InputLight record = FreshRecord();
    ASSERT_TRUE(ConvertLightForGI(spot, record));
    // The outer angle is the full cone in radians, 60 degrees being pi / 3. The inner one scales
    // the tangent of the half angle: tan(30 degrees) * 0.71875 is about 0.415, whose arctangent of
    // 0.3933 doubles to 0.7867.
    EXPECT_FLOAT_EQ(record.outerAngle, 1.04719755f);
    EXPECT_NEAR(record.innerAngle, 0.7867f, 1e-4f);
    EXPECT_FLOAT_EQ(record.innerAngle,
                    float(2.0 * std::atan(std::tan(3.14159265358979 / 6.0) * 0.71875)));
    EXPECT_FLOAT_EQ(record.range, 7.0f);
    // A position carries 1 in its fourth component, while a direction carries 0.
    const float position[4] = {spot.GetWorldPosition().x, spot.GetWorldPosition().y,
                               spot.GetWorldPosition().z, 1.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(record.position[c], position[c]);
    // Pins x to a plain number, since the loop above compares against the light's own getter.
    EXPECT_FLOAT_EQ(record.position[0], 1.0f);

    Light& sun = MakeGILight(kLightDirectional, 1.0f, 1.0f);
    InputLight sunRecord = FreshRecord();
    ASSERT_TRUE(ConvertLightForGI(sun, sunRecord));
    const float forward[4] = {0, 0, 1, 0};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(sunRecord.direction[c], forward[c]) << c;
    EXPECT_EQ(sunRecord.outerAngle, 0.0f);
    EXPECT_EQ(sunRecord.innerAngle, 0.0f);

    // Turned 90 degrees about +Y: +Z goes to +X. Point lights have none.
    const float half = std::sqrt(0.5f);
    sun.GetTransformPtr()->SetLocalRotation(Quaternionf(0.0f, half, 0.0f, half));
    float direction[4];
    GetLightGIDirection(sun, direction);
    EXPECT_NEAR(direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(direction[2], 0.0f, 1e-6f);
    Light& lamp = MakeGILight(kLightPoint, 1.0f, 1.0f);
    lamp.GetTransformPtr()->SetLocalRotation(Quaternionf(0.0f, half, 0.0f, half));
    // The array still holds the sun's direction with x near 1, so the zero expected there must be
    // written by this call.
    GetLightGIDirection(lamp, direction);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(direction[c], 0.0f);
}

TEST_F(GILightConversion, TheFalloffTableIsLeftAsTheCallerSetIt)
{
    // The contents play no part, as the test compares pointers. One record has a table and the
    // other keeps its null, so the converter may neither replace a table nor supply one.
    const float table[Enlighten::kFalloffTableSize] = {};
    InputLight a = FreshRecord(), b = FreshRecord();
    a.falloffTable = table;
    ASSERT_TRUE(ConvertLightForGI(MakeGILight(kLightPoint, 1.0f, 1.0f), a));
    ASSERT_TRUE(ConvertLightForGI(MakeGILight(kLightSpot, 2.0f, 0.5f), b));
    EXPECT_EQ(a.falloffTable, table);
    EXPECT_EQ(b.falloffTable, nullptr);
}
