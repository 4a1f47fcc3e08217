/*
 * Checks the lighting solver against values worked out by hand, from single point lighting up to
 * the bytes of a whole solve. The solve tests build a GITestPlane, hand its core and input to a
 * CpuSystem, set an output buffer and call SolveSystem, which returns false when the parts do not
 * fit together. A solve writes through the pointer given to SetOutput, so that buffer must outlive
 * the system's use. The last tests cover the query functions and the look-up that maps a material
 * instance to its albedo texels.
 */
#include "Platform/Enlighten/CpuSystem.h"
#include "tests/Platform/Enlighten/GITestPlane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Enlighten;

TEST(GISolver, OneDirectionalLightOnThePlaneGivesTheFormula)
{
    GITestPlane plane;
    CpuSystem system(&plane.core, &plane.input, nullptr);
    system.SetAlbedoData({plane.albedo, plane.emission});
    // Rows 12 bytes apart: the padding stays untouched.
    std::vector<std::uint8_t> irradiance(24, 0xEE);
    // Two RGBA8 texels take 8 bytes, so a pitch of 12 leaves 4 bytes of padding per row. A solver
    // that assumed packed rows would put texel 2 at byte 8 instead of 12, and the 0xEE fill would
    // show it.
    system.SetOutput(kOutputIrradiance, irradiance.data(), 12);
    InputLight sun;
    // The vector points the way the light travels, so N.L is the negated dot product: for the up
    // normal, -(-0.8) = 0.8. With 0.6 and 0.8 it already has unit length.
    sun.direction[0] = -0.6f;
    sun.direction[1] = -0.8f;
    sun.colour[0] = 0.5f;
    sun.colour[1] = 0.25f;
    sun.colour[2] = 1.0f;
    const float environment[3] = {0.1f, 0.2f, 0.05f};
    ASSERT_TRUE(SolveSystem(system, &sun, 1, environment));

    auto expected = [&](int texel, int channel, float nDotL)
    {
        const float light = environment[channel] + sun.colour[channel] * nDotL;
        // ToUnorm8 is the kit's own conversion, so this table cannot catch a rounding error in it.
        // The literal spot values further down do that.
        return ToUnorm8(plane.emission[texel * 4 + channel] +
                        plane.albedo[texel * 4 + channel] * light);
    };
    // Row 0 holds texels 0 and 1, row 1 starts at byte 12 with texels 2 and 3. A texel with a
    // point gets alpha 255; one without is cleared to four zeros rather than left at 0xEE.
    const std::uint8_t want[24] = {expected(0, 0, 0.8f),
                                   expected(0, 1, 0.8f),
                                   expected(0, 2, 0.8f),
                                   255,
                                   expected(1, 0, 0.8f),
                                   expected(1, 1, 0.8f),
                                   expected(1, 2, 0.8f),
                                   255,
                                   0xEE,
                                   0xEE,
                                   0xEE,
                                   0xEE,
                                   expected(2, 0, 0.0f),
                                   expected(2, 1, 0.0f),
                                   expected(2, 2, 0.0f),
                                   255, // faces away: environment only
                                   0,
                                   0,
                                   0,
                                   0, // no point
                                   0xEE,
                                   0xEE,
                                   0xEE,
                                   0xEE};
    EXPECT_EQ(irradiance, std::vector<std::uint8_t>(want, want + 24));
    // Spot values, worked by hand: 0.5 x (0.1 + 0.4) = 0.25 -> 64; 0.125 + 1 x 0.5 -> 255
    // (clamped).
    EXPECT_EQ(irradiance[0], 64);
    // 0.625 x 255 = 159.375 goes down to 159, while 0.25 x 255 = 63.75 above goes up to 64: the
    // conversion rounds to nearest and does not truncate.
    EXPECT_EQ(irradiance[4], 159); // 0.125 + 1 x (0.1 + 0.4) = 0.625
    // Blue albedo is 0 here, so only the emission is left, and 127.5 rounds up to 128.
    EXPECT_EQ(irradiance[6], 128); // 0.5 + 0 x ...

    EXPECT_TRUE(system.IsOutputUpdated(kOutputIrradiance));
    EXPECT_FALSE(system.IsOutputUpdated(kOutputDirectionalIrradiance)); // no pointer: skipped
    EXPECT_EQ(system.GetOutputPitch(kOutputIrradiance), 12u);
    EXPECT_EQ(system.GetId(), (Geo::GeoGuid{7, 8}));
}

TEST(GISolver, PointLightsFollowTheirFalloffTable)
{
    InputLight lamp;
    lamp.type = kInputLightPoint;
    lamp.range = 15.0f;
    float table[kFalloffTableSize];
    for (std::uint32_t i = 0; i < kFalloffTableSize; ++i)
        table[i] = 1.0f - float(i) / 16.0f;
    lamp.falloffTable = table;
    // Values between entries are interpolated: with range 15, distance 1.5 lies halfway between
    // entries 1 and 2, (0.9375 + 0.875) / 2 = 0.90625. At exactly the range the result is 0, not
    // the last entry's 0.0625.
    const struct
    {
        float distance;
        float falloff;
    } cases[] = {{0.0f, 1.0f},      {1.0f, 0.9375f}, {1.5f, 0.90625f},
                 {14.5f, 0.09375f}, {15.0f, 0.0f},   {40.0f, 0.0f}};
    for (const auto& test : cases)
        EXPECT_FLOAT_EQ(EvaluateFalloff(lamp, test.distance), test.falloff) << test.distance;

    // Two units straight above an upward point: colour x falloff(2) x 1.
    lamp.position[1] = 2.0f;
    lamp.colour[0] = lamp.colour[1] = lamp.colour[2] = 1.0f;
    const InputPoint point{{0, 0, 0}, {0, 1, 0}, {0, 0}};
    const float environment[3] = {0, 0, 0};
    float rgb[3];
    EvaluatePointLighting(point, &lamp, 1, environment, rgb);
    // Distance 2 hits entry 2 of the table, 1 - 2/16 = 0.875.
    EXPECT_FLOAT_EQ(rgb[0], 0.875f);

    // A spot light pointing down lights the point inside its cone only.
    lamp.type = kInputLightSpot;
    lamp.direction[0] = 0.0f;
    lamp.direction[1] = -1.0f;
    lamp.direction[2] = 0.0f;
    // The point lies exactly on the axis of the downward cone, so the cone must not dim it and the
    // result equals the point light's.
    lamp.outerAngle = 1.0f;
    EvaluatePointLighting(point, &lamp, 1, environment, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.875f);
    lamp.direction[0] = 1.0f; // sideways: the point is 90 degrees off its axis
    lamp.direction[1] = 0.0f;
    EvaluatePointLighting(point, &lamp, 1, environment, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.0f);
    lamp.type = kInputLightPoint; // a point light ignores its direction
    EvaluatePointLighting(point, &lamp, 1, environment, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.875f);

    // Without a table: full intensity inside the range.
    lamp.falloffTable = nullptr;
    EXPECT_FLOAT_EQ(EvaluateFalloff(lamp, 14.0f), 1.0f);
    // The range still cuts the light off without a table, and the range itself counts as outside.
    EXPECT_FLOAT_EQ(EvaluateFalloff(lamp, 15.0f), 0.0f);
}

TEST(GISolver, AnInconsistentSystemWritesNothing)
{
    GITestPlane plane;
    // Valid entries are 0 to 2 or kNoInputPoint, so 3 is the first index past the points.
    plane.texelPoints[3] = 3; // the workspace has three points
    CpuSystem system(&plane.core, &plane.input, nullptr);
    std::vector<std::uint8_t> irradiance(16, 0xEE);
    system.SetOutput(kOutputIrradiance, irradiance.data(), 8);
    const float environment[3] = {1, 1, 1};
    EXPECT_FALSE(SolveSystem(system, nullptr, 0, environment));
    // The refusal has to come before the first write. A solver that noticed the bad index only on
    // reaching texel 3 would have replaced the first three texels already.
    EXPECT_EQ(irradiance, std::vector<std::uint8_t>(16, 0xEE));
    EXPECT_FALSE(system.IsOutputUpdated(kOutputIrradiance));

    // Visibility of another point count does not fit either.
    plane.texelPoints[3] = kNoInputPoint;
    float sky[2] = {1, 1};
    ClusteredVisibility visibility;
    // The count agrees with the two floats in sky, so only the mismatch with the workspace's three
    // points can be the reason for the refusal.
    visibility.pointCount = 2;
    visibility.skyVisibility = sky;
    EXPECT_FALSE(CpuSystem(&plane.core, &plane.input, &visibility).IsConsistent());
    // The same plane passes without visibility, which shows that the repaired texel index was not
    // what failed above.
    EXPECT_TRUE(CpuSystem(&plane.core, &plane.input, nullptr).IsConsistent());
}

TEST(GISolver, FreeFunctionsReportTheBlocks)
{
    GITestPlane plane;
    std::uint32_t width = 0, height = 0;
    GetTextureAlbedoSize(plane.core, width, height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(GetNumberOfPointsInInputWorkspace(plane.input), 3u);
    InputPoint point{};
    // Index 2 is the last point, and its downward normal shows that the right record came back.
    // Index 3, one past the end, must be refused.
    EXPECT_TRUE(GetInputWorkspaceDebugPoint(plane.input, 2, point));
    EXPECT_EQ(point.normal[1], -1.0f);
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(plane.input, 3, point));
}

TEST(GISolver, MaterialEmissionReachesOnlyTheInstancesTexels)
{
    // 3 x 2 albedo: instances 0 1 0 / none 2 1.
    std::uint32_t instances[6] = {0, 1, 0, kNoInstance, 2, 1};
    TextureAlbedoWorkspace albedo;
    albedo.width = 3;
    albedo.height = 2;
    albedo.instanceCount = 3;
    albedo.texelInstances = instances;
    std::vector<std::uint32_t> lookup(CalcMaterialGuidsLookupWorkspaceSize(albedo) / 4);
    // The size function returns bytes, hence the division by 4. Of the 12 words, 4 is the instance
    // count plus one and 6 is the texel count, including the texel that has no instance.
    EXPECT_EQ(lookup.size(), 2u + 4u + 6u);
    // The capacity is in bytes, and one byte too few is enough for a refusal.
    EXPECT_FALSE(BuildMaterialGuidsLookup(albedo, lookup.data(), lookup.size() * 4 - 1));
    ASSERT_TRUE(BuildMaterialGuidsLookup(albedo, lookup.data(), lookup.size() * 4));

    std::vector<float> emissive(6 * 4, 0.0f);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    EXPECT_TRUE(UpdateMaterialInAlbedoTextures(albedo, lookup.data(), 0, red, emissive.data()));
    EXPECT_TRUE(UpdateMaterialInAlbedoTextures(albedo, lookup.data(), 1, blue, emissive.data()));
    // Instances run from 0 to 2, so 3 is out of range and must leave the texture alone.
    EXPECT_FALSE(UpdateMaterialInAlbedoTextures(albedo, lookup.data(), 3, blue, emissive.data()));
    // Texels 0 and 2 turn red, 1 and 5 blue. Texel 3 has no instance and texel 4 belongs to
    // instance 2, which got no update, so both stay black.
    const float want[6][3] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    for (int texel = 0; texel < 6; ++texel)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(emissive[texel * 4 + c], want[texel][c]) << texel << " " << c;

    // A look-up built for another workspace is refused.
    albedo.instanceCount = 4;
    // Instance 0 is valid under either count, so it is the changed instance count that causes the
    // refusal.
    EXPECT_FALSE(UpdateMaterialInAlbedoTextures(albedo, lookup.data(), 0, red, emissive.data()));
}
