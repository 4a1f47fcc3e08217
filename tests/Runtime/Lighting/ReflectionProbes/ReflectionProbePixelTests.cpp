// A real-time probe drawn for real on a headless Mesa context: six walls of
// different colours around it, its cube render texture read back face by
// face and level by level.
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "tests/Runtime/Camera/CubemapUtilities/CubeMesaSupport.h"
#include "tests/Support/ColoredShaderText.h"

#include <algorithm>
#include <memory>

namespace
{
// Halving 16 down to 1 gives the levels 16, 8, 4, 2 and 1, the five mips the test expects.
constexpr int kProbeSize = 16;

// The wall across each axis, in the order of the cube's faces.
const ColorRGBAf kWallColors[6] = {{1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f},
                                   {1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}};

// Adds to the Mesa fixture what a real probe render needs: quality settings that allow real-time
// probes, and helpers that build coloured walls. It keeps the settings, the shader and the manager
// as members so that ReleaseWorld can take them down in order.
class ReflectionProbePixelTest : public CubeMesaTest
{
protected:
    ReflectionProbePixelTest() : CubeMesaTest(kProbeSize) {}
    void SetUp() override
    {
        CubeMesaTest::SetUp();
        // Without a context nothing below is created; ReleaseWorld tests the same condition, and
        // the test itself then fails on its first assertion.
        if (m_Mesa == nullptr)
            return;
        InitializeBuiltinTextures();
        m_Quality = static_cast<QualitySettings*>(
            Object::CreateByClassID(QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        // One level replaces the existing ones, so the real-time switch does not depend on their
        // defaults.
        m_Quality->GetLevels().clear();
        QualitySetting level;
        level.realtimeReflectionProbes = true;
        m_Quality->GetLevels().push_back(level);
        SetGlobalManager(kManagerQualitySettings, m_Quality);
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // The manager goes first, while the settings and builtin textures it uses still exist.
            m_Manager.reset();
            // The global pointer is cleared before the object is destroyed, so no lookup can
            // return a dead object.
            SetGlobalManager(kManagerQualitySettings, nullptr);
            DestroyObjectNow(m_Quality);
            for (Shader* shader : m_MadeShaders)
                DestroyObjectNow(shader);
            CleanupBuiltinTextures();
        }
        CubeMesaTest::ReleaseWorld();
    }

    // A square wall two units from the origin across the face's axis.
    void MakeWall(int face, Orvix::Material& material)
    {
        // Faces come in pairs per axis, with the odd one on the negative side. Face 3 gives axis 1
        // and side -2, with u = 2 and v = 0: a wall at y = -2 that spans z and x from -3 to 3.
        const int axis = face / 2;
        const float side = (face & 1) != 0 ? -2.0f : 2.0f;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        Vector3f corners[4];
        // The spans reach 3 while the walls stand 2 away, so neighbouring walls cross and leave no
        // gap in the box around the probe.
        const float spans[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            float p[3];
            p[axis] = side;
            p[u] = spans[i][0];
            p[v] = spans[i][1];
            corners[i] = Vector3f(p[0], p[1], p[2]);
        }
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        mesh.SetVertices(corners, 4);
        // Two triangles share the diagonal from corner 0 to corner 2. Their winding is the same
        // for both walls of an axis, so one of the two faces away from the origin; the wall shader
        // turns culling off so that both are drawn.
        const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        Orvix::GameObject& wall =
            *CreateGameObjectWithComponents("Wall", {"Transform", "MeshFilter", "MeshRenderer"});
        static_cast<MeshFilter*>(wall.QueryComponentExactClassID(MeshFilter::kClassID))
            ->SetSharedMesh(mesh.GetInstanceID());
        auto& renderer = *static_cast<MeshRenderer*>(wall.QueryComponentExactClassID(MeshRenderer::kClassID));
        // Makes the slot that the next call fills.
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
    }

    // The walls share one shader, made at the first call, and differ by the colour in their own
    // material.
    Orvix::Material& MakeWallMaterial(const ColorRGBAf& color)
    {
        if (m_WallShader == nullptr)
        {
            const std::string program =
                std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 + "\" }";
            m_WallShader = static_cast<Shader*>(
                Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
            // Listed here so that ReleaseWorld destroys it.
            m_MadeShaders.push_back(m_WallShader);
            m_WallShader->SetScriptText("Shader \"Tests/Wall\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } "
                                        "SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { Cull Off Program \"vp\" { " +
                                            program + " } Program \"fp\" { " + program + " } } } }",
                                        0);
            // A shader that does not compile is reported here, rather than showing up later as
            // wrong wall colours.
            EXPECT_TRUE(m_WallShader->IsSupported());
        }
        Orvix::Material& material = *Orvix::Material::CreateMaterial(m_WallShader, 0);
        material.SetColor(GetPropertyNameID("_Color"), color);
        return material;
    }

    QualitySettings* m_Quality = nullptr;
    Shader* m_WallShader = nullptr;
    std::vector<Shader*> m_MadeShaders;
    std::unique_ptr<ReflectionProbeManager> m_Manager;
};

// Expects a channel from 0 to 1. Halves round away from zero: 0.5 gives 127.5 and so 128.
std::uint8_t ToByte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(channel * 255.0f));
}
} // namespace

TEST_F(ReflectionProbePixelTest, ARealtimeProbeSeesTheWallsAroundItAndBlursItsMips)
{
    ASSERT_NE(m_Mesa, nullptr);
    InitializeAllClassesGraphics();
    for (int face = 0; face < 6; ++face)
        MakeWall(face, MakeWallMaterial(kWallColors[face]));

    m_Manager = std::make_unique<ReflectionProbeManager>();
    // The manager works on this local object between calls, so it has to be removed before the
    // test returns.
    ReflectionProbe probe;
    probe.name = "Probe";
    probe.mode = kReflectionProbeRealtime;
    probe.timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    probe.resolution = kProbeSize;
    // Without HDR the wall colours can be compared directly as bytes.
    probe.hdr = false;
    probe.clearFlags = 2;
    // Black, so a spot where no wall was drawn would stand out against the wall colours.
    probe.backgroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    probe.farClip = 50.0f;
    m_Manager->AddProbe(probe);
    m_Manager->RequestProbeRender(probe, probe.timeSlicingMode, nullptr, false);
    m_Mesa->BeginFrame();
    // A render of all faces at once takes three steps, one per call: the faces first, then two
    // more before it counts as finished.
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->ProcessRenderRequests();
    ASSERT_FALSE(probe.renderPending);
    ASSERT_TRUE(probe.realtimeTextureValid);
    // The cast gives null if the manager returns some other kind of texture, such as a default
    // cubemap, instead of the probe's render target.
    auto* cube = dynamic_cast<RenderTexture*>(m_Manager->GetProbeTexture(probe));
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->GetStoredMipCount(), 5);

    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(::testing::Message() << "face " << face);
        const ColorRGBAf& wall = kWallColors[face];
        const std::vector<std::uint8_t> top = FaceCentre(*cube, 0, face);
        // Two steps of tolerance allow for rounding on the way: for 0.5 the accepted bytes are 126
        // to 130.
        EXPECT_NEAR(top[0], ToByte(wall.r), 2);
        EXPECT_NEAR(top[1], ToByte(wall.g), 2);
        EXPECT_NEAR(top[2], ToByte(wall.b), 2);
        // Every level holds the blurred walls: the wall's strongest channel
        // still leads at the first levels, and even 1 x 1 is lit.
        for (int level = 1; level < 5; ++level)
        {
            SCOPED_TRACE(::testing::Message() << "level " << level);
            const std::vector<std::uint8_t> texel = FaceCentre(*cube, level, face);
            // The sum of three channels, out of at most 765: a low bar that a black or unwritten
            // level still misses.
            EXPECT_GT(texel[0] + texel[1] + texel[2], 60);
            // Smaller levels mix in more of the other walls, so the order of the channels is
            // checked at levels 1 and 2 alone.
            if (level <= 2)
            {
                // Ties go to the lower index. Yellow (1, 1, 0) gives red as strongest and blue as
                // weakest, so the comparison is between 0 and 2.
                const int strongest = wall.r >= wall.g && wall.r >= wall.b ? 0 : (wall.g >= wall.b ? 1 : 2);
                const int weakest = wall.r <= wall.g && wall.r <= wall.b ? 0 : (wall.g <= wall.b ? 1 : 2);
                EXPECT_GT(texel[strongest], texel[weakest]);
            }
        }
    }
    // Level 4 is the single texel of the +X face.
    const std::vector<std::uint8_t> smallestPlusX = FaceCentre(*cube, 4, 0);
    EXPECT_NE(smallestPlusX, FaceCentre(*cube, 0, 0)) << "the smallest level is blurred, not the top copied";
    m_Mesa->EndFrame();
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    m_Manager->RemoveProbe(probe);
}
