// The global fog: what it sends for the camera's pose and the scene's fog
// settings, its quad, and its three passes over a synthetic depth image
// against the fog written out here from the world position each pixel's
// depth puts on its view ray.
#include "Scripts/Game/ImageEffects/Depth/GlobalFog.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/ImageEffects/DepthEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EffectTests;
using namespace DepthEffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Drives the fog effect by calling its image hook directly and checks what it leaves in the
// material, the corner data it draws with and the final pixels. The fixture installs its own
// render settings as the global manager, so the scene fog written by a test is what the effect
// picks up on its next call. Most tests set the camera, the settings and the component's fields
// first, then render, then read the material or the target. The last test rebuilds each pixel's
// position on the CPU and has to use the same planes, pose and fog values as the effect.
constexpr int kFogSize = 64;

Vec3 From(OrvixEngine::Vector3 v)
{
    return {v.x, v.y, v.z};
}

// The scene's fog: the one the effect reads through the render settings.
struct SceneFog
{
    // The last test's reference shows how the fields are used: mode 1 is linear and reads only
    // start and end, mode 2 is exponential and mode 3 squared exponential, both reading only
    // density.
    int mode;
    float density;
    float start;
    float end;
};

// Owns the render settings for one test: created and registered in SetUp, unregistered and
// destroyed in TearDown. Without a device m_Settings stays null, which TearDown allows for but
// SetSceneFog does not.
class GlobalFogWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        if (!HasDevice())
            return;
        m_Settings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        // The journal is a local variable of the test that installs it, so the global pointer is
        // cleared here as well, in case a test is left before its own reset.
        SetBlitJournal(nullptr);
        if (m_Settings != nullptr)
        {
            // Unregister first, destroy second: the other way round, the manager slot would point
            // at a dead object for a moment. The base class tears down last because the settings
            // were created on top of its world.
            SetGlobalManager(kManagerRenderSettings, nullptr);
            DestroyObjectNow(m_Settings);
        }
        EffectWorld::TearDown();
    }

    // Writes straight into the registered settings, so the values count from the next
    // OnRenderImage on. Fog is switched on every time; turning it off is left to the component's
    // own flags.
    void SetSceneFog(SceneFog fog)
    {
        m_Settings->m_Fog = true;
        m_Settings->m_FogMode = fog.mode;
        m_Settings->m_FogDensity = fog.density;
        m_Settings->m_LinearFogStart = fog.start;
        m_Settings->m_LinearFogEnd = fog.end;
    }

    // Only the shader is assigned here. The material exists after PrepareResources or after the
    // first OnRenderImage, so tests that touch fogMaterial before rendering call PrepareResources
    // themselves.
    Effects::GlobalFog* NewFog()
    {
        auto* fog = AddEffect<Effects::GlobalFog>();
        fog->fogShader = EffectShader("ImageEffects/Depth/GlobalFog");
        return fog;
    }

    void PlaceCamera(OrvixEngine::Vector3 position, OrvixEngine::Vector3 euler, float fov,
                     float nearPlane, float farPlane)
    {
        OrvixEngine::Transform* view = ScriptNullCheck(EffectCamera()->get_transform());
        view->set_position(position);
        view->set_eulerAngles(euler);
        EffectCamera()->set_fieldOfView(fov);
        EffectCamera()->set_nearClipPlane(nearPlane);
        EffectCamera()->set_farClipPlane(farPlane);
    }

    RenderSettings* m_Settings = nullptr;
};

using GlobalFog = GlobalFogWorld;
} // namespace

TEST_F(GlobalFog, BothFogsOffCopiesTheFrameAndSendsNothing)
{
    auto* fog = NewFog();
    EXPECT_TRUE(fog->applyDistanceFog && fog->applyHeightFog && !fog->radialDistance);
    EXPECT_EQ(fog->fogTopY, 1.0f);
    EXPECT_EQ(fog->heightDensity, 2.0f);
    EXPECT_EQ(fog->startOffset, 0.0f);
    ASSERT_TRUE(fog->PrepareResources());
    fog->applyDistanceFog = false;
    fog->applyHeightFog = false;
    // A value the effect would not send by itself is planted in the material. If it is still there
    // after the call, the copy path has left the height values alone.
    const Vector4f marker(7.0f, 7.0f, 7.0f, 7.0f);
    fog->fogMaterial->SetVector(ORVIX_STR("_HeightParams"),
                                OrvixEngine::Vector4{marker.x, marker.y, marker.z, marker.w});
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(kFogSize, kFogSize, image);
    ASSERT_NE(source, nullptr);
    OrvixEngine::RenderTexture* destination = NewTarget(kFogSize, kFogSize);
    BlitJournal journal;
    // The journal is switched on just around the call, so blits made while preparing the source or
    // reading back the result are not counted.
    SetBlitJournal(&journal);
    fog->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    // This has to be an ASSERT: the lines after it read entry 0, which does not exist when the
    // journal is empty.
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].kind, BlitJournalEntry::kBlit);
    EXPECT_EQ(journal.entries[0].source, source->GetInstanceID());
    EXPECT_EQ(journal.entries[0].destination, destination->GetInstanceID());
    EXPECT_EQ(MaterialVector(fog->fogMaterial, "_HeightParams"), marker);
    const ImageComparison comparison = CompareImages(image.Quantized8(), ReadBack(destination));
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
}

// The height values follow the camera's height against the fog's top; the
// linear fog sends its slope and offset, and nothing when its range is empty.
TEST_F(GlobalFog, TheHeightAndSceneFogValuesFollowTheCameraAndTheSettings)
{
    auto* fog = NewFog();
    OrvixEngine::RenderTexture* source = NewTarget(kFogSize, kFogSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kFogSize, kFogSize);
    // With the fog's top at its default of 1, the first value is the top and the second the
    // camera's height above it: 5 - 1 = 4, 0.5 - 1 = -0.5. The third is 1 when the camera is at or
    // below the top, so a camera exactly on it counts as inside. The fourth stays 1 for the
    // default heightDensity of 2.
    const struct
    {
        float cameraY;
        Vector4f height;
    } heights[] = {{5.0f, Vector4f(1.0f, 4.0f, 0.0f, 1.0f)},
                   {0.5f, Vector4f(1.0f, -0.5f, 1.0f, 1.0f)},
                   {1.0f, Vector4f(1.0f, 0.0f, 1.0f, 1.0f)}};
    for (const auto& c : heights)
    {
        PlaceCamera({2.0f, c.cameraY, -3.0f}, {0.0f, 0.0f, 0.0f}, 60.0f, 0.3f, 50.0f);
        fog->OnRenderImage(source, destination);
        EXPECT_EQ(MaterialVector(fog->fogMaterial, "_HeightParams"), c.height) << c.cameraY;
        EXPECT_EQ(MaterialVector(fog->fogMaterial, "_CameraPosition"),
                  Vector4f(2.0f, c.cameraY, -3.0f, 0.0f));
    }
    // For a linear fog from 10 to 110 the third value is -1 / 100 and the fourth 110 / 100, so
    // distance * z + w gives 1 at 10 and 0 at 110. An empty range, or another mode, gives 0 for
    // both. The mode vector carries the mode and the radial flag. The distance vector carries the
    // negated start offset, with negative offsets counted as 0: 3 becomes -3 and -2 becomes 0.
    const struct
    {
        SceneFog scene;
        bool radial;
        float startOffset;
        Vector4f params;
        Vector4f mode;
        Vector4f distance;
    } fogs[] = {
        {{1, 0.5f, 10.0f, 110.0f},
         false,
         0.0f,
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, -0.01f, 1.1f),
         Vector4f(1, 0, 0, 0),
         Vector4f(0, 0, 0, 0)},
        {{1, 0.5f, 20.0f, 20.0f},
         true,
         3.0f,
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, 0.0f, 0.0f),
         Vector4f(1, 1, 0, 0),
         Vector4f(-3, 0, 0, 0)},
        {{2, 0.25f, 10.0f, 110.0f},
         false,
         -2.0f,
         Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0),
         Vector4f(2, 0, 0, 0),
         Vector4f(0, 0, 0, 0)},
    };
    // All the cases run on one component and one material, so the second also shows that the slope
    // left by the first is overwritten with 0 and not merely skipped.
    for (const auto& c : fogs)
    {
        SetSceneFog(c.scene);
        fog->radialDistance = c.radial;
        fog->startOffset = c.startOffset;
        fog->OnRenderImage(source, destination);
        const Vector4f params = MaterialVector(fog->fogMaterial, "_SceneFogParams");
        EXPECT_NEAR(params.x, c.params.x, 1e-6f) << "mode " << c.scene.mode;
        EXPECT_NEAR(params.y, c.params.y, 1e-6f) << "mode " << c.scene.mode;
        EXPECT_NEAR(params.z, c.params.z, 1e-6f) << "mode " << c.scene.mode;
        EXPECT_NEAR(params.w, c.params.w, 1e-6f) << "mode " << c.scene.mode;
        EXPECT_EQ(MaterialVector(fog->fogMaterial, "_SceneFogMode"), c.mode);
        EXPECT_EQ(MaterialVector(fog->fogMaterial, "_DistanceParams"), c.distance);
    }
}

// Each corner row reaches the far plane along its own ray: at fov 90 and
// aspect 1 the corners sit at (+-1, +-1, 1) times the far distance.
TEST_F(GlobalFog, TheCornerRowsReachTheFarPlaneAlongTheirRays)
{
    auto* fog = NewFog();
    PlaceCamera({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 90.0f, 1.0f, 100.0f);
    // The expected corners hold only for a square view; with another aspect the x values would
    // scale, so the test stops here.
    ASSERT_FLOAT_EQ(EffectCamera()->get_aspect(), 1.0f);
    fog->OnRenderImage(NewTarget(kFogSize, kFogSize), NewTarget(kFogSize, kFogSize));
    // The matrix is read from the native material's property sheet, found by name first. A
    // negative offset means it was never set, and the ASSERT must catch that before GetMatrixAt
    // uses it.
    const Glintform::PropertySheet* sheet =
        static_cast<Orvix::Material*>(fog->fogMaterial->GetCachedPtr())->GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    const int offset =
        sheet->FindMatrix(Glintform::FastPropertyName{GetPropertyNameID("_FrustumCorners")});
    ASSERT_GE(offset, 0);
    const Matrix4x4f corners = sheet->GetMatrixAt(offset);
    // Rows run clockwise from the top left: top left, top right, bottom right, bottom left. The
    // quad test below expects the same numbering in the vertices' z, which is how a vertex finds
    // its ray.
    const float expected[4][3] = {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
    for (int row = 0; row < 4; ++row)
    {
        const Vec3 r{corners.Get(row, 0), corners.Get(row, 1), corners.Get(row, 2)};
        // At fov 90 the half-angle's tangent is 1, so each ray is 100 * (1, 1, 1) up to signs and
        // its length is 100 * sqrt(3), about 173.2. The rays are not normalised: scaled by a 0..1
        // depth, they land on the point itself.
        EXPECT_NEAR(Length(r), 100.0f * std::sqrt(3.0f), 1e-3f) << row;
        EXPECT_NEAR(r.x, 100.0f * expected[row][0], 1e-3f) << row;
        EXPECT_NEAR(r.y, 100.0f * expected[row][1], 1e-3f) << row;
        EXPECT_NEAR(r.z, 100.0f * expected[row][2], 1e-3f) << row;
        EXPECT_EQ(corners.Get(row, 3), 0.0f) << row;
    }
}

// A shader drawing each vertex's z over 3: the corner texels show the z
// each corner carries.
TEST_F(GlobalFog, TheFogQuadsCornersCarryTheirRowIndexAsZ)
{
    // The position is built from xy with z set to 0, so the index stored in z cannot move the
    // vertex; it travels only in the varying. Dividing by 3 fits the indices 0 to 3 into the 0..1
    // an 8-bit target can hold.
    const std::string source = R"(Shader "Tests/VertexZ" {
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
out highp float xlv_Z;
void main()
{
    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xy, 0.0, 1.0);
    xlv_Z = in_POSITION0.z;
}
#endif
#ifdef FRAGMENT
in highp float xlv_Z;
out highp vec4 fragColor;
void main()
{
    fragColor = vec4(xlv_Z / 3.0);
}
#endif
    ENDPROGRAM
  }
}
})";
    ::Shader* shader = BuiltShader(source, "VertexZ.shader");
    ASSERT_NE(shader, nullptr);
    OrvixEngine::Material* material = NewMaterial(Keep(WrapperOf<OrvixEngine::Shader>(shader)));
    OrvixEngine::RenderTexture* target = NewTarget(kFogSize, kFogSize);
    Effects::GlobalFog::DrawFogQuad(NewTarget(kFogSize, kFogSize), target, material, 0);
    const ReferenceImage drawn = ReadBack(target);
    // Bottom left 3, bottom right 2, top right 1, top left 0.
    const struct
    {
        int x, y;
        float z;
    } corners[] = {{0, 0, 3.0f},
                   {kFogSize - 1, 0, 2.0f},
                   {kFogSize - 1, kFogSize - 1, 1.0f},
                   {0, kFogSize - 1, 0.0f}};
    // A corner texel's centre lies half a texel inside the quad, so its value is close to the
    // corner's index but not equal to it. Neighbouring indices are 1/3 apart after the division,
    // so a tolerance of 0.06 still tells them apart.
    for (const auto& c : corners)
        EXPECT_NEAR(drawn.At(c.x, c.y).r, c.z / 3.0f, 0.06f)
            << c.x << "," << c.y << m_Console.Text();
    // Destroyed only after the read-back, because the draw uses the shader through the material.
    DestroyObjectNow(shader);
}

// Passes 0-2 over a depth image with a slope and a step, for the three kinds
// of distance fog, depth or radial distance and a start offset: the world
// point at depth d on the pixel's ray, its distance and height fog as the
// settings define them, blended towards the fog colour.
TEST_F(GlobalFog, EveryPassMatchesTheFogOfTheRebuiltWorldPosition)
{
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(kFogSize, kFogSize, image);
    ASSERT_NE(source, nullptr);
    auto* fog = NewFog();
    // Needed before SetSyntheticDepth, which writes into fogMaterial.
    ASSERT_TRUE(fog->PrepareResources());
    const float nearPlane = 0.5f;
    const float farPlane = 40.0f;
    const float fov = 60.0f;
    // Pitch and yaw are both non-zero, so forward, right and up all affect the height of a point.
    // The camera stands at y = 2, above the fog top of 1.2 used below, so rays can enter the fog
    // part of the way along.
    PlaceCamera({1.0f, 2.0f, -4.0f}, {20.0f, 30.0f, 0.0f}, fov, nearPlane, farPlane);
    float zb[4];
    ZBufferParamsFor(nearPlane, farPlane, zb);
    // A tilted plane on the left, a near step on the right, the sky above
    // both.
    const ReferenceImage depth = LinearDepthImage(
        kFogSize, kFogSize, nearPlane, farPlane,
        [](int x, int y) {
            // The values are shares of the far distance: the step at 0.1 lies 4 units deep, and
            // the slope starts at 0.02, or 0.8 units, just beyond the near plane at 0.5. Rows
            // above 56 lie on the far plane and get fog like the rest.
            return y > 56 ? 1.0f : x < 40 ? 0.02f + 0.5f * y / (kFogSize - 1.0f) : 0.1f;
        });
    SetSyntheticDepth(fog->fogMaterial, depth, nearPlane, farPlane);
    // These builtins must agree with the planes and the colour used by the reference; the shader
    // and the CPU side would otherwise place or tint the same pixel differently.
    SetBuiltinVector("_ProjectionParams", Vector4f(1.0f, nearPlane, farPlane, 1.0f / farPlane));
    const Rgba fogColour{0.6f, 0.7f, 0.8f, 1.0f};
    SetBuiltinVector("orvix_FogColor",
                     Vector4f(fogColour.r, fogColour.g, fogColour.b, fogColour.a));

    OrvixEngine::Transform* view = ScriptNullCheck(EffectCamera()->get_transform());
    const Vec3 forward = From(view->get_forward());
    const Vec3 right = From(view->get_right());
    const Vec3 up = From(view->get_up());
    const Vec3 camera = From(view->get_position());
    const float t = std::tan(fov * 0.5f * 3.14159265f / 180.0f);
    const float aspect = EffectCamera()->get_aspect();

    // The flag pairs both, distance only and height only cover the three passes. Distance only
    // comes twice, to run the radial linear fog with a start offset as well as the plain
    // exponential one.
    const struct
    {
        const char* label;
        bool distance;
        bool height;
        SceneFog scene;
        bool radial;
        float startOffset;
    } cases[] = {
        {"both, exponential squared", true, true, {3, 0.06f, 0.0f, 0.0f}, false, 0.0f},
        {"distance, linear radial", true, false, {1, 0.0f, 2.0f, 30.0f}, true, 1.5f},
        {"distance, exponential", true, false, {2, 0.08f, 0.0f, 0.0f}, false, 0.0f},
        {"height", false, true, {1, 0.0f, 2.0f, 30.0f}, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        SetSceneFog(c.scene);
        fog->applyDistanceFog = c.distance;
        fog->applyHeightFog = c.height;
        fog->radialDistance = c.radial;
        fog->startOffset = c.startOffset;
        fog->fogTopY = 1.2f;
        fog->heightDensity = 0.3f;
        const ReferenceImage expected =
            ReferenceImage::FromPass(
                kFogSize, kFogSize,
                [&](Uv uv)
                {
                    const float d = Lin01(depth.Sample(uv, SampleFilter::kNearest).r, zb);
                    // The ray's part along forward is exactly the far distance, so d * ray lies at
                    // view depth d * 40 wherever the pixel is. Its length is greater away from the
                    // centre: by a factor of about 1.15 at the middle of the top edge at fov 60.
                    const Vec3 ray =
                        farPlane * (forward + ((2.0f * uv.u - 1.0f) * t * aspect) * right +
                                    ((2.0f * uv.v - 1.0f) * t) * up);
                    const Vec3 offset = d * ray;
                    float distance = c.radial ? Length(offset) : d * farPlane;
                    // The start offset pushes the fog away from the camera and never gives a
                    // negative distance. In the linear case a point 17.5 away counts as 16, so fd
                    // = (30 - 16) / 28 = 0.5.
                    distance = std::max(distance - std::max(c.startOffset, 0.0f), 0.0f);
                    float fd = 0.0f;
                    if (c.scene.mode == 1)
                        fd = std::clamp((c.scene.end - distance) / (c.scene.end - c.scene.start),
                                        0.0f, 1.0f);
                    else if (c.scene.mode == 2)
                        fd = std::exp(-distance * c.scene.density);
                    else
                        fd = std::exp(-(distance * c.scene.density) * (distance * c.scene.density));
                    // The share of the way from the camera to the point
                    // that runs below the fog's top.
                    const float y0 = camera.y;
                    const float y1 = camera.y + offset.y;
                    // From the camera at y = 2 to a point at y = -2, the part below 1.2 is 3.2 of
                    // 4, a share of 0.8; a point at y = 1.5 gets 0. A nearly level ray would
                    // divide by almost zero, so it is decided by the camera's side of the top
                    // alone.
                    const float share =
                        std::fabs(y1 - y0) < 1e-6f
                            ? (y0 <= 1.2f ? 1.0f : 0.0f)
                            : std::clamp((1.2f - std::min(y0, y1)) / std::fabs(y1 - y0), 0.0f,
                                         1.0f);
                    // The height fog uses the full length of the ray, whatever the radial flag or
                    // the start offset say. Ten units at a share of 0.8 give exp(-2.4), about
                    // 0.09.
                    const float fh = std::exp(-0.3f * Length(offset) * share);
                    // f is the share of the image that remains, so a fog that is switched off
                    // counts as 1 and two active fogs multiply.
                    const float f = (c.distance ? fd : 1.0f) * (c.height ? fh : 1.0f);
                    Rgba out = Lerp(fogColour, image.Sample(uv), f);
                    out.a = image.Sample(uv).a;
                    return out;
                })
                .Quantized8();
        OrvixEngine::RenderTexture* destination = NewTarget(kFogSize, kFogSize);
        fog->OnRenderImage(source, destination);
        const ReferenceImage drawn = ReadBack(destination);
        const ImageComparison comparison = CompareImages(expected, drawn);
        EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f))
            << comparison.Describe() << m_Console.Text();
        // Guards against a case whose settings barely change the picture: somewhere the drawn
        // colour must be more than 0.05 away from the source, or the match above would say little.
        EXPECT_FALSE(CompareImages(image.Quantized8(), drawn, 3).Within(0.05f)) << "the fog shows";
    }
}
