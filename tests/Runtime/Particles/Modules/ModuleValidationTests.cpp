// The repairs each module applies to its stored values.
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/UVModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Used as input only: NaN compares unequal to everything, itself included, so each expected result
// has to be an ordinary number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(UVModule, ValidationRepairsTheSheet)
{
    UVModule uv;
    // The row limit depends on another field: with tilesY 4 the last row is 3, so 7 becomes 3.
    uv.rowIndex = 7;
    uv.tilesY = 4;
    uv.cycles = 2.9f;
    uv.tilesX = 0;
    uv.frameOverTime.scalar = 3.0f;
    uv.animationType = 5;
    uv.Validate();
    EXPECT_EQ(uv.rowIndex, 3);
    EXPECT_EQ(uv.cycles, 2.0f);
    EXPECT_EQ(uv.tilesX, 1);
    EXPECT_EQ(uv.frameOverTime.scalar, 1.0f);
    // A constant curve ignores both the time 0.3 and the factor 0.5, so this shows that evaluation
    // uses the repaired scalar 1 rather than the stored 3.
    EXPECT_EQ(uv.frameOverTime.Evaluate(0.3f, 0.5f), 1.0f);
    EXPECT_EQ(uv.animationType, 1);

    // The fraction is cut off, not rounded (7.99 gives 7), and zero, negative and undefined counts
    // all end at the minimum of one cycle.
    const struct
    {
        float cycles, expected;
    } cycleCases[] = {{1.5f, 1.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}, {7.99f, 7.0f}, {kNaN, 1.0f}};
    for (const auto& c : cycleCases)
    {
        uv.cycles = c.cycles;
        uv.Validate();
        EXPECT_EQ(uv.cycles, c.expected) << c.cycles;
    }
    // The lower ends of the same ranges; tilesY is still 4 from above.
    uv.rowIndex = -2;
    uv.animationType = -1;
    uv.frameOverTime.scalar = -0.5f;
    uv.Validate();
    EXPECT_EQ(uv.rowIndex, 0);
    EXPECT_EQ(uv.animationType, 0);
    EXPECT_EQ(uv.frameOverTime.scalar, 0.0f);
}

TEST(SpeedModules, EqualBoundsAreSeparated)
{
    SizeBySpeedModule size;
    ColorBySpeedModule color;
    RotationBySpeedModule rotation;
    size.range = color.range = rotation.range = Vector2f(2.0f, 2.0f);
    size.Validate();
    color.Validate();
    rotation.Validate();
    // Size and colour keep the upper bound and lower the other by 0.001, while rotation keeps the
    // lower bound and raises the upper one.
    EXPECT_EQ(size.range, Vector2f(1.999f, 2.0f));
    EXPECT_EQ(color.range, Vector2f(1.999f, 2.0f));
    EXPECT_EQ(rotation.range, Vector2f(2.0f, 2.001f));

    // Bounds far enough apart stay; an undefined upper bound of the rotation is replaced.
    size.range = Vector2f(0.0f, 3.0f);
    size.Validate();
    EXPECT_EQ(size.range, Vector2f(0.0f, 3.0f));
    rotation.range = Vector2f(1.0f, kNaN);
    rotation.Validate();
    // The replacement is built from the lower bound: 1 + 0.001.
    EXPECT_EQ(rotation.range, Vector2f(1.0f, 1.001f));
}

TEST(ShapeModule, ValidationClampsEveryField)
{
    ShapeModule shape;
    shape.type = 20;
    shape.placementMode = 5;
    shape.angle = 100.0f;
    shape.radius = 0.0f;
    shape.length = -1.0f;
    shape.boxX = -2.0f;
    // An undefined extent is repaired to 0, just like the negative boxX.
    shape.boxY = kNaN;
    shape.arc = -5.0f;
    shape.Validate();
    EXPECT_EQ(shape.type, 12);
    EXPECT_EQ(shape.placementMode, 2);
    EXPECT_EQ(shape.angle, 90.0f);
    EXPECT_EQ(shape.radius, 0.01f);
    EXPECT_EQ(shape.length, 0.0f);
    EXPECT_EQ(shape.boxX, 0.0f);
    EXPECT_EQ(shape.boxY, 0.0f);
    // boxZ was not set above: its default of 1 passes through unchanged.
    EXPECT_EQ(shape.boxZ, 1.0f);
    EXPECT_EQ(shape.arc, 0.0f);
    // The opposite ends of type and arc, on a module that has already been repaired once.
    shape.type = -1;
    shape.arc = 400.0f;
    shape.Validate();
    EXPECT_EQ(shape.type, 0);
    EXPECT_EQ(shape.arc, 360.0f);
}

TEST(CollisionAndLimitModules, ValidationClampsFactorsAndLimits)
{
    CollisionModule collision;
    collision.dampen = 2.0f;
    collision.bounce = 3.0f;
    collision.energyLossOnCollision = -1.0f;
    collision.particleRadius = 0.0f;
    // A negative size is kept as stored, so code that reads voxelSize can't rely on Validate for a
    // positive value.
    collision.voxelSize = -1.0f; // not validated
    collision.Validate();
    EXPECT_EQ(collision.dampen, 1.0f);
    EXPECT_EQ(collision.bounce, 2.0f);
    EXPECT_EQ(collision.energyLossOnCollision, 0.0f);
    EXPECT_EQ(collision.particleRadius, 0.01f);
    EXPECT_EQ(collision.voxelSize, -1.0f);

    ClampVelocityModule limit;
    limit.dampen = -1.0f;
    limit.magnitude.scalar = -3.0f;
    limit.x.scalar = kNaN;
    // A limit that is already valid must survive, next to the negative and the undefined ones that
    // become 0.
    limit.y.scalar = 4.0f;
    limit.Validate();
    EXPECT_EQ(limit.dampen, 0.0f);
    EXPECT_EQ(limit.magnitude.scalar, 0.0f);
    EXPECT_EQ(limit.x.scalar, 0.0f);
    EXPECT_EQ(limit.y.scalar, 4.0f);
    // Validate leaves the curve with its polynomial form marked valid; this test makes no
    // BuildPolynomials call of its own.
    EXPECT_TRUE(limit.magnitude.polynomialValid);
}
