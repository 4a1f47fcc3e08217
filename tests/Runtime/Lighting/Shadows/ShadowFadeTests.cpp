// The shadow sphere and fade vectors for perspective and orthographic
// cameras, with and without the stable-fit projection.
#include "Runtime/Lighting/Shadows/ShadowFade.h"

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/Camera/ShadowSphere.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Checks how the field of view, the shadow distance and the quality level's projection setting
// turn into a shadow sphere, a fade centre and the fade parameters. The values build on one
// another: the sphere offset places the sphere, the sphere supplies the fade centre and distance,
// and that distance shapes the fade. The fixture installs a new QualitySettings holding one level
// with a shadow distance of 50, and the cases then edit level 0 in place, so SetUp has to run
// first.
class ShadowFadeTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        // Replacing the level list leaves exactly one level, so index 0 is valid and its shadow
        // distance does not depend on the levels a new object starts with.
        m_Quality->GetLevels().clear();
        m_Quality->GetLevels().push_back(QualitySetting());
        m_Quality->GetLevels()[0].shadowDistance = 50.0f;
    }

    // Looking down +z from (1, 2, 3), far plane 200.
    Camera& MakeShadowCamera(float fov, bool orthographic)
    {
        Camera& camera = MakeCamera("cam");
        camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        camera.SetFar(200.0f);
        camera.SetFov(fov);
        camera.SetOrthographic(orthographic);
        return camera;
    }

    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(ShadowFadeTest, SphereOffsetFollowsTheFieldOfView)
{
    // The offset is 0.4 * (1 - fov / 180) held between 0 and 0.4: 60 degrees gives about 0.267,
    // 200 would go negative and yields 0, and -10 would pass 0.4 and yields 0.4. An orthographic
    // camera gets 0.4 whatever its field of view; at 179 degrees a perspective camera would be
    // close to 0.
    const struct
    {
        float fov;
        bool orthographic;
        float expected;
    } cases[] = {
        {60.0f, false, 0.4f * (1.0f - 60.0f / 180.0f)},
        {180.0f, false, 0.0f},
        {200.0f, false, 0.0f},
        {-10.0f, false, 0.4f},
        {179.0f, true, 0.4f},
        {60.0f, true, 0.4f},
    };
    for (const auto& c : cases)
    {
        Camera& camera = MakeShadowCamera(c.fov, c.orthographic);
        EXPECT_FLOAT_EQ(GetShadowSphereOffset(camera), c.expected) << c.fov << " ortho " << c.orthographic;
    }
}

TEST_F(ShadowFadeTest, SphereSitsAheadOfTheCameraOnlyWithStableFit)
{
    Camera& camera = MakeShadowCamera(90.0f, false);
    // Sentinel values: a call that returns false has to leave both outputs as they were.
    Vector3f center(7.0f, 7.0f, 7.0f);
    float radius = 1e15f;

    m_Quality->GetLevels()[0].shadowProjection = 0;
    EXPECT_FALSE(CalculateShadowSphere(camera, center, radius));
    EXPECT_EQ(center.x, 7.0f);
    EXPECT_EQ(radius, 1e15f);

    m_Quality->GetLevels()[0].shadowProjection = 1;
    ASSERT_TRUE(CalculateShadowSphere(camera, center, radius));
    // offset 0.2 of a 50 shadow distance: 10 ahead, radius 40.
    EXPECT_NEAR(center.x, 1.0f, 1e-5f);
    EXPECT_NEAR(center.y, 2.0f, 1e-5f);
    EXPECT_NEAR(center.z, 13.0f, 1e-4f);
    EXPECT_FLOAT_EQ(radius, 40.0f);
}

TEST_F(ShadowFadeTest, FadeCenterAndTypeUseTheSphereWhenThereIsOne)
{
    Camera& camera = MakeShadowCamera(90.0f, false);
    Vector4f out;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;

    m_Quality->GetLevels()[0].shadowProjection = 0;
    EXPECT_FALSE(CalculateShadowFadeCenterAndType(camera, out, shadowDistance, fadeDistance));
    // Without a sphere the centre is the camera position, w is 0 and the fade distance is the full
    // shadow distance. With one, w is 1, the centre moves ahead to z = 3 + 10 = 13 and the fade
    // distance is the radius, 50 - 10 = 40.
    EXPECT_EQ(out, Vector4f(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(shadowDistance, 50.0f);
    EXPECT_EQ(fadeDistance, 50.0f);

    m_Quality->GetLevels()[0].shadowProjection = 1;
    EXPECT_TRUE(CalculateShadowFadeCenterAndType(camera, out, shadowDistance, fadeDistance));
    EXPECT_NEAR(out.z, 13.0f, 1e-4f);
    EXPECT_EQ(out.w, 1.0f);
    EXPECT_EQ(shadowDistance, 50.0f);
    EXPECT_FLOAT_EQ(fadeDistance, 40.0f);
}

TEST_F(ShadowFadeTest, FadeParamsTable)
{
    Camera& camera = MakeShadowCamera(60.0f, false);
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float strength, shadowDistance, fadeDistance;
        // x is 1 - strength. The fade at distance d is d * z + w, so the second row gives 0 at 30
        // and 1 at 40. A fade distance of zero or less gives z = 0 and w = 1, which is a constant
        // 1 at every distance.
        Vector4f expected;
    } cases[] = {
        // fade starts at 50 - 0.2 * 50 = 40: z = 1 / 10, w = -4.
        {1.0f, 50.0f, 50.0f, Vector4f(0.0f, 4.0f, 0.1f, -4.0f)},
        // sphere radius 40 as fade distance: start 30.
        {0.25f, 50.0f, 40.0f, Vector4f(0.75f, 4.0f, 0.1f, -3.0f)},
        {0.5f, 50.0f, 0.0f, Vector4f(0.5f, inf, 0.0f, 1.0f)},
        {0.5f, 50.0f, -3.0f, Vector4f(0.5f, inf, 0.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        Vector4f out;
        CalculateShadowFadeParams(camera, out, c.strength, c.shadowDistance, c.fadeDistance);
        EXPECT_FLOAT_EQ(out.x, c.expected.x) << c.fadeDistance;
        // y is infinite in the last two rows. EXPECT_FLOAT_EQ accepts equal infinities, while a
        // plain difference of the two would be NaN.
        EXPECT_FLOAT_EQ(out.y, c.expected.y) << c.fadeDistance;
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f) << c.fadeDistance;
        EXPECT_NEAR(out.w, c.expected.w, 1e-5f) << c.fadeDistance;
    }
}
