// The sample scene drawn by the player in this process on headless Mesa: one
// frame lights the cube with the directional light and the ambient probe
// through the forward pass, and leaves the background around it; a cube moved
// between frames is drawn where it is now; a recreated GL context leaves no
// render texture holding dead surfaces, every shader parsed again and the
// cube drawn as before. On the shadow sample's bundle, the cube's shadow
// darkens the ground beside it; on the soft shadow sample's, the filtered
// shadow leaves the open ground as lit as without shadows and the covered
// ground at the ambient colour.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <vector>

namespace
{
template <class T> T* FindOnly()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(T::kClassID, objects, false);
    return objects.size() == 1 ? static_cast<T*>(objects[0]) : nullptr;
}

// The sample's "Cube" renderer (the crate has one too).
const MeshRenderer* FindCubeRenderer()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MeshRenderer::kClassID, objects, false);
    for (Object* object : objects)
    {
        const auto* renderer = static_cast<const MeshRenderer*>(object);
        if (renderer->GetGameObjectPtr() != nullptr && std::strcmp(renderer->GetName(), "Cube") == 0)
            return renderer;
    }
    return nullptr;
}

int ToByte(float value)
{
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

std::vector<int> CentrePixel()
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, rgba));
    return std::vector<int>(rgba, rgba + 3);
}

std::vector<int> BackgroundPixel()
{
    const Camera* camera = FindOnly<Camera>();
    EXPECT_NE(nullptr, camera);
    if (camera == nullptr)
        return {};
    const ColorRGBAf& background = camera->GetBackgroundColor();
    return {ToByte(background.r), ToByte(background.g), ToByte(background.b)};
}

void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "channel " << c;
}

// The cube's spinner turns it every frame; these tests want its face to the
// camera, so the spinner is held still.
void HoldTheSpinnerStill(const MeshRenderer& cube)
{
    const Orvix::GameObject* gameObject = cube.GetGameObjectPtr();
    for (int i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        if (auto* script = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
        {
            if (auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance()))
                spinner->speed = 0.0f;
        }
    }
}

// The player started on the sample scene with the spinner held still; its
// cube's renderer, or null after a failure.
const MeshRenderer* StartWithTheCube()
{
    InProcessPlayer::Start();
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    InProcessPlayer::HideGUIPanel();
    const MeshRenderer* cube = FindCubeRenderer();
    if (cube != nullptr)
        HoldTheSpinnerStill(*cube);
    return cube;
}

// A renderer of the scene by its game object's name.
MeshRenderer* FindRenderer(const char* name)
{
    return InProcessPlayer::FindComponentOn<MeshRenderer>(name);
}

// The whole screen as RGB triples, bottom row first.
std::vector<std::array<int, 3>> CaptureScreen(int size)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, size, size, rgba.data()));
    std::vector<std::array<int, 3>> pixels(static_cast<std::size_t>(size * size));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    return pixels;
}

// An axis-aligned box from an unrotated object's position and scale (the
// unit cube mesh).
struct SceneBox
{
    Vector3f min;
    Vector3f max;
};

SceneBox BoxOf(const MeshRenderer& renderer)
{
    const Transform& transform = *renderer.GetTransformPtr();
    const Vector3f centre = transform.GetPosition();
    const Vector3f half = transform.GetLocalScale() * 0.5f;
    return {centre - half, centre + half};
}

// Where the ray first enters the box, or a negative distance.
float EnterBox(const Ray& ray, const SceneBox& box)
{
    float nearest = 0.0f;
    float farthest = 1e30f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float origin = ray.origin[axis];
        const float direction = ray.direction[axis];
        if (std::fabs(direction) < 1e-12f)
        {
            if (origin < box.min[axis] || origin > box.max[axis])
                return -1.0f;
            continue;
        }
        float t0 = (box.min[axis] - origin) / direction;
        float t1 = (box.max[axis] - origin) / direction;
        if (t0 > t1)
            std::swap(t0, t1);
        nearest = std::max(nearest, t0);
        farthest = std::min(farthest, t1);
    }
    return nearest <= farthest ? nearest : -1.0f;
}

// Signed distance of a point to a convex polygon (negative inside), from
// its counter-clockwise hull.
float SignedDistanceToHull(const std::vector<Vector2f>& hull, const Vector2f& point)
{
    float outside = -1e30f;
    float edgeDistance = 1e30f;
    for (std::size_t i = 0; i < hull.size(); ++i)
    {
        const Vector2f a = hull[i];
        const Vector2f b = hull[(i + 1) % hull.size()];
        const Vector2f edge = b - a;
        const float length = std::sqrt(Dot(edge, edge));
        // Outward normal of a counter-clockwise edge.
        const float side = (edge.x * (point.y - a.y) - edge.y * (point.x - a.x)) / length;
        outside = std::max(outside, -side);
        const float t = std::clamp(Dot(point - a, edge) / (length * length), 0.0f, 1.0f);
        const Vector2f away = point - (a + edge * t);
        edgeDistance = std::min(edgeDistance, std::sqrt(Dot(away, away)));
    }
    return outside > 0.0f ? edgeDistance : -edgeDistance;
}

std::vector<Vector2f> ConvexHull(std::vector<Vector2f> points)
{
    std::sort(points.begin(), points.end(),
              [](const Vector2f& a, const Vector2f& b)
              { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](const Vector2f& o, const Vector2f& a, const Vector2f& b)
    { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vector2f> hull(points.size() * 2);
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i)
    {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0f)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// The shell's answer at the device's next context check: usable, recreated.
bool ReportRecreatedContext(bool& recreated)
{
    recreated = true;
    return true;
}
} // namespace

TEST(ForwardScene, OneFrameDrawsTheLitCubeOverTheBackground)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    InProcessPlayer::HideGUIPanel();
    const Light* light = FindOnly<Light>();
    const MeshRenderer* cube = FindCubeRenderer();
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, cube);
    HoldTheSpinnerStill(*cube);
    auto* material = dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(cube->GetMaterialID(0)));
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("Orvix/Forward Diffuse", material->GetShader()->GetName());

    // The sample's first scene carries lightmap settings, with no lightmaps.
    const LightmapSettings* lightmaps = GetLightmapSettings();
    ASSERT_NE(nullptr, lightmaps);
    EXPECT_TRUE(lightmaps->GetLightmaps().empty());

    PlayerRunFrame();

    // What the base pass computes for the face the centre sees (its normal
    // faces the camera, -z): colour x (ambient + N.L x light). The sample's
    // ambient probe holds only the constant term.
    const RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(nullptr, settings);
    const SphericalHarmonicsL2& probe = settings->GetAmbientProbe();
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 1; k < 9; ++k)
            ASSERT_EQ(0.0f, probe.Get(channel, k));
    const Vector3f toLight = -light->GetWorldDirection();
    const float diffuse = std::max(0.0f, -toLight.z);
    ASSERT_GT(diffuse, 0.1f);
    const ColorRGBAf color = material->GetColor(GetPropertyNameID("_Color"));
    const ColorRGBAf& lightColor = light->GetFinalColor();
    const int expected[3] = {ToByte(color.r * (probe.Get(0, 0) + diffuse * lightColor.r)),
                             ToByte(color.g * (probe.Get(1, 0) + diffuse * lightColor.g)),
                             ToByte(color.b * (probe.Get(2, 0) + diffuse * lightColor.b))};

    std::uint8_t centre[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, centre));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], centre[c], 3) << "channel " << c;

    // The camera clears to its solid background colour.
    const Camera* camera = FindOnly<Camera>();
    ASSERT_NE(nullptr, camera);
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int corners[4][2] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}};
    for (const auto& corner : corners)
    {
        std::uint8_t rgba[4] = {};
        ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(corner[0], corner[1], 1, 1, rgba));
        EXPECT_NEAR(ToByte(background.r), rgba[0], 1) << corner[0] << "," << corner[1];
        EXPECT_NEAR(ToByte(background.g), rgba[1], 1);
        EXPECT_NEAR(ToByte(background.b), rgba[2], 1);
    }

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, ACubeMovedBetweenFramesIsDrawnWhereItIsNow)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const MeshRenderer* cube = StartWithTheCube();
    ASSERT_NE(nullptr, cube);
    Transform* transform = cube->GetTransformPtr();
    ASSERT_NE(nullptr, transform);
    const Vector3f home = transform->GetPosition();

    PlayerRunFrame();
    const std::vector<int> lit = CentrePixel();
    ASSERT_NE(BackgroundPixel(), lit) << "the cube covers the centre";

    transform->SetPosition(home + Vector3f(50.0f, 0.0f, 0.0f));
    PlayerRunFrame();
    ExpectNear(BackgroundPixel(), CentrePixel(), 1);

    transform->SetPosition(home);
    PlayerRunFrame();
    ExpectNear(lit, CentrePixel(), 1);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, ARecreatedContextReleasesRenderTexturesAndParsesShadersAgain)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const MeshRenderer* cube = StartWithTheCube();
    ASSERT_NE(nullptr, cube);
    auto* material =
        dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(cube->GetMaterialID(0)));
    ASSERT_NE(nullptr, material);
    Shader* shader = material->GetShader();
    ASSERT_NE(nullptr, shader);

    PlayerRunFrame();
    const std::vector<int> lit = CentrePixel();
    ASSERT_NE(BackgroundPixel(), lit) << "the cube covers the centre";

    RenderTexture* texture = NewRenderTextureObject(kMemBaseObject, 0);
    ASSERT_NE(nullptr, texture);
    texture->SetWidth(16);
    texture->SetHeight(16);
    ASSERT_TRUE(texture->Create());
    // A shader that fell back to the error shader comes back only by being
    // parsed again.
    Shader::QueueFallbackToDefault(shader);
    Shader::ProcessQueuedFallbacks();
    ASSERT_FALSE(shader->IsSupported());

    GLESPlatformHooks hooks;
    hooks.checkState = &ReportRecreatedContext;
    SetGLESPlatformHooks(hooks);
    const bool recovered = GetGfxDevice().HandleInvalidState();
    SetGLESPlatformHooks(GLESPlatformHooks());
    ASSERT_TRUE(recovered);

    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_TRUE(texture->Create()) << "made again on next use";
    DestroyObjectNow(texture);

    // The meshes' buffers lost their storage with the old context; the cube
    // uploads its mesh again and is drawn as before.
    PlayerRunFrame();
    ExpectNear(lit, CentrePixel(), 1);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

TEST(ForwardScene, TheCubesHardShadowDarkensTheGroundBesideIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SHADOW_SAMPLE_BUNDLE);
    ASSERT_FALSE(HasFatalFailure());
    const Light* light = FindOnly<Light>();
    const Camera* camera = FindOnly<Camera>();
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(1, light->GetShadows()) << "the description's hard shadows";

    PlayerRunFrame();

    // Ground points a little inside the shadow the cube's upper half throws
    // along the light and their mirror images across the cube, in the open
    // (the light comes from +x). Both are in view beside the cube.
    const Vector3f forward = light->GetWorldDirection();
    const float groundTop = -0.2f;
    const Vector3f caster(-0.8f, 1.5f, -0.5f);
    const Vector3f shaded = caster + forward * ((caster.y - groundTop) / -forward.y);
    const Vector3f open(-shaded.x, shaded.y, shaded.z);
    ASSERT_LT(shaded.x, -1.5f) << "the light throws the shadow to -x";
    const auto pixelAt = [&](const Vector3f& world) {
        const Vector3f screen = camera->WorldToScreenPoint(world);
        std::uint8_t rgba[4] = {};
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(static_cast<int>(screen.x), static_cast<int>(screen.y), 1, 1,
                                                     rgba));
        return std::vector<int>(rgba, rgba + 3);
    };
    const std::vector<int> inShadow = pixelAt(shaded);
    const std::vector<int> inTheOpen = pixelAt(open);
    ASSERT_NE(BackgroundPixel(), inTheOpen) << "the ground covers the point";
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(inShadow[c] + 20, inTheOpen[c]) << "channel " << c;

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

// The sample's block on its slab under soft shadows. Each ground pixel is
// placed against the block's outline in the shadow map: the filter reaches
// 2 texels around a point, so a point more than that (and a texel and a
// half for the map's own steps and the casters' bias) outside the outline
// is in the open and inside it fully covered. The open ground must come out
// as the same frame without shadows draws it, the covered ground as hard
// shadows draw it, and the rest between the frame without the light and the
// lit one.
TEST(ForwardScene, TheCubesSoftShadowLeavesTheOpenGroundLitAndCoversTheRest)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    constexpr int kSize = 96;
    InProcessPlayer::Start(ORVIX_SOFT_SHADOW_SAMPLE_BUNDLE, kSize);
    ASSERT_FALSE(HasFatalFailure());
    Light* light = FindOnly<Light>();
    const Camera* camera = FindOnly<Camera>();
    const MeshRenderer* cube = FindRenderer("Cube");
    const MeshRenderer* ground = FindRenderer("Ground");
    ASSERT_NE(nullptr, light);
    ASSERT_NE(nullptr, camera);
    ASSERT_NE(nullptr, cube);
    ASSERT_NE(nullptr, ground);
    ASSERT_EQ(2, light->GetShadows()) << "the description's soft shadows";

    light->SetShadows(0);
    PlayerRunFrame();
    const std::vector<std::array<int, 3>> lit = CaptureScreen(kSize);
    light->SetEnabled(false);
    PlayerRunFrame();
    const std::vector<std::array<int, 3>> ambient = CaptureScreen(kSize);
    light->SetEnabled(true);
    light->SetShadows(1);
    PlayerRunFrame();
    const std::vector<std::array<int, 3>> hard = CaptureScreen(kSize);
    light->SetShadows(2);
    PlayerRunFrame();
    const std::vector<std::array<int, 3>> soft = CaptureScreen(kSize);

    // The map the frame drew and the cascade's world-to-map matrix.
    int worldToShadowIndex = -1;
    ASSERT_TRUE(IsBuiltinMatrix("_World2Shadow", &worldToShadowIndex));
    const Matrix4x4f worldToShadow =
        GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(worldToShadowIndex);
    const RenderTexture* map = nullptr;
    dynamic_array<Object*> textures(kMemTempAlloc);
    ListObjectsOfClass(RenderTexture::kClassID, textures, false);
    for (Object* texture : textures)
        if (std::strcmp(texture->GetName(), "Shadowmap") == 0)
            map = static_cast<const RenderTexture*>(texture);
    ASSERT_NE(nullptr, map) << "the frame drew a shadow map";
    const float margin = 3.5f / static_cast<float>(map->GetWidth());

    const SceneBox block = BoxOf(*cube);
    const SceneBox slab = BoxOf(*ground);
    std::vector<Vector2f> corners;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? block.max.x : block.min.x,
                              (i & 2) ? block.max.y : block.min.y,
                              (i & 4) ? block.max.z : block.min.z);
        const Vector3f inMap = worldToShadow.MultiplyPoint3(corner);
        corners.push_back(Vector2f(inMap.x, inMap.y));
    }
    const std::vector<Vector2f> outline = ConvexHull(corners);
    ASSERT_GE(outline.size(), 4u);

    // What each pixel centre sees: 0 background, 1 block, 2 slab top.
    std::vector<int> seen(static_cast<std::size_t>(kSize * kSize), 0);
    std::vector<float> distance(seen.size(), 0.0f);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Ray ray = camera->ScreenPointToRay(Vector3f(x + 0.5f, y + 0.5f, 0.0f));
            const float toBlock = EnterBox(ray, block);
            const float toSlab = EnterBox(ray, slab);
            const std::size_t at = static_cast<std::size_t>(y * kSize + x);
            if (toBlock >= 0.0f && (toSlab < 0.0f || toBlock < toSlab))
                seen[at] = 1;
            else if (toSlab >= 0.0f && std::fabs(ray.GetPoint(toSlab).y - slab.max.y) < 1e-3f)
            {
                seen[at] = 2;
                const Vector3f inMap = worldToShadow.MultiplyPoint3(ray.GetPoint(toSlab));
                distance[at] = SignedDistanceToHull(outline, Vector2f(inMap.x, inMap.y));
            }
        }

    int open = 0;
    int covered = 0;
    int penumbra = 0;
    // Not the screen's outer two rows and columns: the filter's slope takes
    // a neighbour on either side.
    for (int y = 2; y + 2 < kSize; ++y)
        for (int x = 2; x + 2 < kSize; ++x)
        {
            const std::size_t at = static_cast<std::size_t>(y * kSize + x);
            // Slab pixels away from an outline on screen.
            if (seen[at] != 2 || seen[at - 1] != 2 || seen[at + 1] != 2 || seen[at - kSize] != 2 ||
                seen[at + kSize] != 2)
                continue;
            for (int c = 0; c < 3; ++c)
            {
                const int low = std::min(ambient[at][c], lit[at][c]) - 2;
                const int high = std::max(ambient[at][c], lit[at][c]) + 2;
                if (distance[at] > margin)
                    EXPECT_NEAR(lit[at][c], soft[at][c], 2)
                        << "open ground at " << x << "," << y << " channel " << c;
                else if (distance[at] < -margin)
                    EXPECT_NEAR(hard[at][c], soft[at][c], 2)
                        << "covered ground at " << x << "," << y << " channel " << c;
                else
                    EXPECT_TRUE(soft[at][c] >= low && soft[at][c] <= high)
                        << "penumbra at " << x << "," << y << " channel " << c << ": "
                        << soft[at][c];
            }
            if (distance[at] > margin)
                ++open;
            else if (distance[at] < -margin)
                ++covered;
            else
                ++penumbra;
        }
    // The view holds enough of each to mean something.
    EXPECT_GT(open, 500);
    EXPECT_GT(covered, 50);
    EXPECT_GT(penumbra, 20);
    ASSERT_NE(lit, ambient) << "the light reaches the slab";

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
