/*
 * Checks the shadow projection code in two ways. Spot and point light matrices are compared
 * element by element with the same matrices built in GLM. The directional cascade fit is judged by
 * its results: the cascade tests take parameters from ForwardCamera, change a few fields, run
 * FitDirectionalCascades and read the flags, splits, texel sizes and matrices it fills in. Where a
 * test follows a point into the atlas, it projects it once with the cascade's own finalMatrix and
 * once with worldToShadow, and the two must differ only by the tile's scale and offset.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowProjection.h"

#include "Runtime/Base/Math/Geometry/Frustum.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Walks both matrices in storage order, so ours must be column-major like GLM's: element i is
// column i / 4, row i % 4. The tolerance is 2e-5 for values up to 1 and grows with larger ones, so
// an element of 20 may differ by 4e-4.
void ExpectMatchesGlm(const Matrix4x4f& ours, const glm::mat4& theirs, const char* what)
{
    const float* t = &theirs[0][0];
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], t[i], 2e-5f * std::max(1.0f, std::fabs(t[i]))) << what << " element " << i;
}

// Row 3 gives the w that the result of MultiplyPoint3 still has to be divided by. The point must
// not have w = 0; for an orthographic matrix w is 1 and the division changes nothing.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return m.MultiplyPoint3(p) / w;
}

// A camera at the origin looking down world -Z (its own view space).
CascadeFitParams ForwardCamera(int mode, int cascades, float ratio)
{
    CascadeFitParams p;
    p.orthographic = false;
    p.fieldOfView = 60.0f;
    p.aspect = 1.0f;
    p.nearDistance = 1.0f;
    p.farDistance = 100.0f;
    p.shadowDistance = 100.0f;
    p.projectionMode = mode;
    p.cameraToWorld.SetIdentity();
    Matrix4x4f projection;
    projection.SetPerspective(p.fieldOfView, p.aspect, p.nearDistance, p.farDistance);
    // With cameraToWorld at identity, the inverse of the projection alone leads from clip space to
    // world space.
    InvertMatrix4x4Full(projection, p.clipToWorld);
    // Light straight down (+Z turned to -Y).
    const float s = std::sqrt(0.5f);
    // Components go in as x, y, z, w. The value s is both the sine and cosine of 45 degrees, half
    // of the 90 degree turn about X.
    p.lightRotation = Quaternionf(s, 0.0f, 0.0f, s);
    // At depth 100 a 60 degree view is 100 * tan(30) = 57.7 wide to each side, so 60 covers the
    // whole view. Casters reach up to y = 5, above the receivers' top at 0.
    p.casterBounds = MinMaxBox(Vector3f(-60, -1, -110), Vector3f(60, 5, 0));
    p.receiverBounds = MinMaxBox(Vector3f(-60, -2, -110), Vector3f(60, 0, 0));
    p.splits.cascadeCount = cascades;
    p.splits.distances[0] = 1.0f;
    p.splits.ratios[0] = 0.0f;
    // Ratios must keep rising, so entries past the last cascade continue above 1: two cascades
    // give 0, ratio, 1, 1.01, 1.0201. Only counts 1 and 2 are laid out here; a caller asking for
    // four has to overwrite the ratios.
    p.splits.ratios[1] = cascades == 2 ? ratio : 1.0f;
    p.splits.ratios[2] = cascades == 2 ? 1.0f : 1.01f;
    p.splits.ratios[3] = p.splits.ratios[2] * 1.01f;
    p.splits.ratios[4] = p.splits.ratios[3] * 1.01f;
    p.mapWidth = 2048;
    p.mapHeight = 1024;
    return p;
}
} // namespace

TEST(ShadowProjection, SpotMatricesMatchGlm)
{
    const Vector3f position(3, 4, -2);
    // Normalised because mat4_cast yields a pure rotation only for a unit quaternion.
    const glm::quat q = glm::normalize(glm::quat(0.9f, 0.2f, -0.3f, 0.1f)); // w first
    const Quaternionf rotation(q.x, q.y, q.z, q.w);
    const float range = 20.0f;
    const float halfAngle = glm::radians(25.0f);
    Matrix4x4f view, projection, worldToShadow;
    // The cone is passed as the cotangent of its half angle, about 2.14 for 25 degrees, which is
    // also the x and y scale of a square perspective matrix.
    CalculateSpotShadowMatrices(position, rotation, range, 1.0f / std::tan(halfAngle), view, projection,
                                worldToShadow);

    // The light shines along its own +Z while GLM's projection looks down -Z, so z is flipped
    // after the inverse of the light's transform.
    const glm::mat4 theirView = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                                glm::inverse(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, -2)) * glm::mat4_cast(q));
    // The near plane is 4 percent of the range, here 0.8.
    const glm::mat4 theirProjection = glm::perspective(2.0f * halfAngle, 1.0f, range * 0.04f, range);
    // Maps -1..1 to 0..1 after the perspective divide: -1 * 0.5 + 0.5 = 0 and 1 * 0.5 + 0.5 = 1.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    ExpectMatchesGlm(view, theirView, "view");
    ExpectMatchesGlm(projection, theirProjection, "projection");
    ExpectMatchesGlm(worldToShadow, bias * theirProjection * theirView, "world to shadow");
}

TEST(ShadowProjection, PointFacesMatchGlmCubeDirections)
{
    // The usual cube-map targets and up vectors, +X, -X, +Y, -Y, +Z, -Z.
    const glm::vec3 targets[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const Vector3f position(1, -2, 5);
    const glm::vec3 eye(1, -2, 5);
    const struct
    {
        float range;
        // The two rows cover different rules: for range 0.5 the near plane is a hundredth of it,
        // 0.005, but for range 10 a hundredth would be 0.1 and 0.01 is expected.
        float expectedNear;
    } ranges[] = {{10.0f, 0.01f}, {0.5f, 0.005f}};
    for (const auto& r : ranges)
    {
        for (int face = 0; face < 6; ++face)
        {
            Matrix4x4f view, projection;
            Vector3f axis;
            CalculatePointShadowFace(face, position, r.range, view, projection, axis);
            ExpectMatchesGlm(view, glm::lookAt(eye, eye + targets[face], ups[face]), "face view");
            ExpectMatchesGlm(projection,
                             glm::perspective(glm::radians(90.0f), 1.0f, r.expectedNear, r.range * 1.01f),
                             "face projection");
            EXPECT_EQ(axis, Vector3f(targets[face].x, targets[face].y, targets[face].z)) << face;
        }
    }
}

TEST(ShadowProjection, CascadeGrid)
{
    const struct
    {
        // Two cascades halve only the width; four halve both width and height.
        int count, columns, rows, tileWidth, tileHeight;
    } cases[] = {{1, 1, 1, 2048, 1024}, {2, 2, 1, 1024, 1024}, {4, 2, 2, 1024, 512}};
    for (const auto& c : cases)
    {
        int columns, rows, tileWidth, tileHeight;
        CalculateCascadeGrid(c.count, 2048, 1024, columns, rows, tileWidth, tileHeight);
        EXPECT_EQ(columns, c.columns) << c.count;
        EXPECT_EQ(rows, c.rows) << c.count;
        EXPECT_EQ(tileWidth, c.tileWidth) << c.count;
        EXPECT_EQ(tileHeight, c.tileHeight) << c.count;
    }
}

TEST(ShadowProjection, TwoCascadesFillTheHalvesInMode0)
{
    const CascadeFitParams p = ForwardCamera(0, 2, 0.33f);
    CascadeFitResult r;
    FitDirectionalCascades(p, r);
    ASSERT_TRUE(r.cascades[0].enabled);
    ASSERT_TRUE(r.cascades[1].enabled);
    EXPECT_FLOAT_EQ(r.cascades[0].splitNear, 1.0f);
    // Ratios are fractions of the 99 units between depths 1 and 100, so 0.33 splits at 33.67. The
    // points used below, at depths 10 and 60, lie on either side.
    EXPECT_NEAR(r.cascades[0].splitFar, 1.0f + 99.0f * 0.33f, 1e-3f);
    EXPECT_NEAR(r.cascades[1].splitNear, 1.0f + 99.0f * 0.33f, 1e-3f);
    EXPECT_NEAR(r.cascades[1].splitFar, 100.0f, 1e-3f);

    // A receiver point on the ground inside each slice lands in its half.
    const Vector3f nearPoint(0, -1, -10);
    const Vector3f farPoint(0, -1, -60);
    const Vector3f a = ProjectPoint(r.worldToShadow[0], nearPoint);
    const Vector3f b = ProjectPoint(r.worldToShadow[1], farPoint);
    EXPECT_GT(a.x, 0.0f);
    EXPECT_LT(a.x, 0.5f);
    EXPECT_GT(b.x, 0.5f);
    EXPECT_LT(b.x, 1.0f);
    // The atlas scales x by a half and moves the second cascade by a half.
    const Vector3f a0 = ProjectPoint(r.cascades[0].finalMatrix, nearPoint);
    EXPECT_NEAR(a.x, a0.x * 0.5f, 1e-5f);
    const Vector3f b0 = ProjectPoint(r.cascades[1].finalMatrix, farPoint);
    EXPECT_NEAR(b.x, b0.x * 0.5f + 0.5f, 1e-5f);
    // Two cascades share one row, so y is not scaled.
    EXPECT_NEAR(b.y, b0.y, 1e-5f);
    // Unused slots repeat cascade 0.
    EXPECT_TRUE(MatricesApproximatelyEqual(r.worldToShadow[2], r.worldToShadow[0], 0.0f));
    EXPECT_TRUE(MatricesApproximatelyEqual(r.worldToShadow[3], r.worldToShadow[0], 0.0f));
}

TEST(ShadowProjection, ReceiversOutsideASliceDisableItInMode0)
{
    CascadeFitParams p = ForwardCamera(0, 2, 0.33f);
    // Receivers only in the far slice.
    p.receiverBounds = MinMaxBox(Vector3f(-60, -2, -90), Vector3f(60, 0, -50));
    CascadeFitResult r;
    FitDirectionalCascades(p, r);
    // The receivers span depths 50 to 90, all beyond the split at 33.67, so the first slice has
    // nothing to receive a shadow.
    EXPECT_FALSE(r.cascades[0].enabled);
    ASSERT_TRUE(r.cascades[1].enabled);
    // The filler is the enabled cascade's matrix, not simply slot 0's, and zero tolerance demands
    // an exact copy.
    for (int k : {0, 2, 3})
        EXPECT_TRUE(MatricesApproximatelyEqual(r.worldToShadow[k], r.worldToShadow[1], 0.0f)) << k;
    // For an enabled cascade w is the squared sphere radius; a disabled one carries this huge
    // value instead.
    EXPECT_EQ(r.splitSpheres[0].w, 1e18f);
}

TEST(ShadowProjection, StableModeSnapsTheLightToWholeTexels)
{
    CascadeFitParams p = ForwardCamera(1, 2, 0.33f);
    float firstTexel = 0.0f;
    for (int step = 0; step < 12; ++step)
    {
        // The camera slides sideways and forward by odd amounts.
        const Vector3f offset(0.37f * float(step), 0.0f, -0.23f * float(step));
        p.cameraToWorld.SetTranslate(offset);
        CascadeFitResult r;
        FitDirectionalCascades(p, r);
        for (int k = 0; k < 2; ++k)
        {
            const CascadeFitRecord& c = r.cascades[k];
            ASSERT_TRUE(c.enabled) << step;
            // Columns 0, 1 and 3 are read as the light's right, up and position, so lightView
            // leads from light space to world space.
            const Vector3f position(c.lightView.Get(0, 3), c.lightView.Get(1, 3), c.lightView.Get(2, 3));
            const Vector3f right(c.lightView.Get(0, 0), c.lightView.Get(1, 0), c.lightView.Get(2, 0));
            const Vector3f up(c.lightView.Get(0, 1), c.lightView.Get(1, 1), c.lightView.Get(2, 1));
            for (const auto& [along, texel] : {std::pair{Dot(position, right), c.texelWidth},
                                               std::pair{Dot(position, up), c.texelHeight}})
            {
                // The position measured in texels must be a whole number: 3.7 along an axis with
                // texels of 0.05 is 74. A fractional shift would make shadow edges crawl as the
                // camera moves.
                const double units = double(along) / double(texel);
                EXPECT_NEAR(units, std::round(units), 1e-2) << step << " cascade " << k;
            }
            // The sphere's diameter, widened by 10/1024, is spread over the tile's 1024 texels:
            // radius 10 gives 20 * 1.00977 / 1024 = 0.01972.
            EXPECT_NEAR(c.texelWidth, 2.0f * c.sphereRadius * (1.0f + 10.0f / 1024.0f) / 1024.0f, 1e-5f);
        }
        if (step == 0)
            firstTexel = r.cascades[0].texelWidth;
        // The sphere does not depend on where the camera is: nor does the texel.
        EXPECT_FLOAT_EQ(r.cascades[0].texelWidth, firstTexel);
        EXPECT_NEAR(r.splitSpheres[0].w, r.cascades[0].sphereRadius * r.cascades[0].sphereRadius, 1e-2f);
    }
}

TEST(ShadowProjection, DegenerateInputsDisableCascades)
{
    // No casters: identity view and the default orthographic box.
    CascadeFitParams p = ForwardCamera(0, 2, 0.5f);
    p.casterBounds = MinMaxBox();
    CascadeFitResult r;
    FitDirectionalCascades(p, r);
    EXPECT_FALSE(r.cascades[0].enabled);
    EXPECT_FALSE(r.cascades[1].enabled);
    EXPECT_TRUE(r.cascades[0].lightView.IsIdentity(0.0f));

    // A shadow distance at the near plane leaves no fraction.
    p = ForwardCamera(0, 1, 1.0f);
    p.shadowDistance = 1.0f;
    FitDirectionalCascades(p, r);
    EXPECT_FALSE(r.cascades[0].enabled);

    // A camera projection that cannot be inverted disables the stable mode's
    // cascades instead of dividing by zero.
    const struct
    {
        const char* name;
        bool orthographic;
        // At 180 degrees the half angle is 90, whose cotangent is zero up to rounding, and an
        // infinite aspect brings the x scale to zero. Either way the matrix loses an axis.
        float fieldOfView;
        float aspect;
        float orthographicSize;
    } singular[] = {{"flat perspective", false, 180.0f, 1.0f, 5.0f},
                    {"zero-height view", false, 60.0f, std::numeric_limits<float>::infinity(), 5.0f},
                    {"orthographic of size 0", true, 60.0f, 1.0f, 0.0f}};
    for (const auto& c : singular)
    {
        p = ForwardCamera(1, 2, 0.5f);
        p.orthographic = c.orthographic;
        p.fieldOfView = c.fieldOfView;
        p.aspect = c.aspect;
        p.orthographicSize = c.orthographicSize;
        FitDirectionalCascades(p, r);
        // All four slots are checked although two cascades are asked for, because one NaN in a
        // matrix would spread to the coordinates computed with it.
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FALSE(r.cascades[k].enabled) << c.name << " " << k;
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(std::isfinite(r.worldToShadow[k][i])) << c.name << " " << k;
        }
    }
}

TEST(ShadowProjection, FourCascadesTakeTheirAtlasCells)
{
    CascadeFitParams p = ForwardCamera(1, 4, 0.0f);
    // The slices end at depths 10.9, 25.75, 50.5 and 100.
    const float ratios[5] = {0.0f, 0.1f, 0.25f, 0.5f, 1.0f};
    for (int k = 0; k < 5; ++k)
        p.splits.ratios[k] = ratios[k];
    CascadeFitResult r;
    FitDirectionalCascades(p, r);
    EXPECT_EQ(r.columns, 2);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.tileWidth, 1024);
    EXPECT_EQ(r.tileHeight, 512);
    // Depth 20 belongs to cascade 1's slice only, but the matrices do not clamp, so the relation
    // between cell and atlas can be tested in all four.
    const Vector3f point(3, -1, -20);
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_TRUE(r.cascades[k].enabled) << k;
        const Vector3f cell = ProjectPoint(r.cascades[k].finalMatrix, point);
        const Vector3f atlas = ProjectPoint(r.worldToShadow[k], point);
        // Column is k % 2 and row is k / 2: cascade 1 moves by a half in x only, cascade 2 in y
        // only, cascade 3 in both.
        EXPECT_NEAR(atlas.x, cell.x * 0.5f + float(k % 2) * 0.5f, 1e-5f) << k;
        EXPECT_NEAR(atlas.y, cell.y * 0.5f + float(k / 2) * 0.5f, 1e-5f) << k;
        EXPECT_NEAR(atlas.z, cell.z, 1e-5f) << k;
        // Nearer cascades get finer texels.
        if (k > 0)
        {
            EXPECT_LT(r.cascades[k - 1].texelWidth, r.cascades[k].texelWidth) << k;
        }
    }
}
