// The sky's geometry, placement, lighting and draws on a recording device;
// glm's infinite projection as an outside check of the placement.
#include "Runtime/Lighting/Skybox/Skybox.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "tests/Runtime/Lighting/Rendering/RenderLoopTestSupport.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <cstring>

namespace
{
// Checks the sky's vertices, matrices, light values and draw calls without a GPU. SkyboxDevice
// stands in for the graphics device: it keeps the matrices it is given and stores one SkyDraw per
// draw, taking the world matrix and light vectors at that moment because they may change
// afterwards. SkyboxTest installs that device and makes materials whose pass count selects the
// cube or the sphere. The sky's buffers survive from one draw to the next, so they have to be
// released while the device that made them is still installed.
struct SkyDraw
{
    std::uint32_t firstVertex;
    std::uint32_t vertexCount;
    std::uint32_t stride;
    Matrix4x4f world;
    Vector4f lightPosition;
    Vector4f lightColor;
};

// Keeps its matrices, the draws with what was set for them, the vertex
// layout asked for last and the deleted vertex buffers.
class SkyboxDevice : public RenderLoopTestDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    // Remembers only the layout. The null declaration does no harm because DrawBuffers here
    // ignores that argument.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        lastLayout = layout;
        return nullptr;
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        // The range, stride, matrix and light vectors are copied by value, so matrices restored
        // after the draw do not alter the record.
        draws.push_back({ranges[0].firstVertex, ranges[0].vertexCount, streams[0].stride, world,
                         Vector("_WorldSpaceLightPos0"), Vector("_LightColor0")});
    }
    // Counts the deletion and then passes the buffer on, so the base device still does its own
    // clean-up.
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        ++deletedVertexBuffers;
        RenderLoopTestDevice::DeleteVertexBuffer(buffer);
    }
    // Reads a built-in shader vector by name from the device's parameter values. A name that is
    // not a built-in gives a default vector, not a failure.
    Vector4f Vector(const char* name)
    {
        int index = -1;
        return IsBuiltinVector(name, &index) ? GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
    }

    Matrix4x4f world, view, projection;
    // Overwritten by each request, so after several draws it describes the most recent one.
    VertexChannelLayout lastLayout{};
    std::vector<SkyDraw> draws;
    int deletedVertexBuffers = 0;
};

// Makes one pass per entry. An empty string gives a pass without a LightMode tag, so {"",
// "Vertex"} is an untagged pass followed by a tagged one.
std::string Passes(std::initializer_list<const char*> lightModes)
{
    std::string text;
    for (const char* mode : lightModes)
        text += TestPass(*mode == '\0' ? std::string() : std::string("Tags { \"LightMode\"=\"") + mode + "\" }");
    return text;
}

Matrix4x4f Diagonal(float value)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(value, value, value));
    return m;
}

class SkyboxTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // The built-in names are set up before any draw, since the recording device finds the
        // light vectors by name.
        InitBuiltinShaderParamNames();
        GlobalShaderState::Create();
        SetGfxDevice(&m_Sky);
        SetRealGfxDevice(&m_Sky);
    }
    void TearDown() override
    {
        // Done before the devices are switched back, so the deletions reach m_Sky. It also means
        // the next test has to upload its geometry again, which the upload counts rely on.
        ReleaseSkyboxBuffers();
        // m_Sky is a member of the fixture and dies with it, so both global device pointers go
        // back to the loop device first.
        SetGfxDevice(&m_LoopDevice);
        SetRealGfxDevice(&m_LoopDevice);
        GlobalShaderState::Destroy();
        RenderLoopTest::TearDown();
    }

    Orvix::Material& SkyMaterial(std::initializer_list<const char*> lightModes)
    {
        return *MakeMaterial(MakeShader("Shader \"Sky/Test\" { SubShader { " + Passes(lightModes) + " } }"));
    }

    // Makes a directional light of intensity 1 and installs it as the sun. The quarter turn about
    // x takes its forward axis from +z to -y, so the direction towards the light is +y.
    Light& MakeSun(const ColorRGBAf& color)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
        m_GameObjects.push_back(gameObject.GetInstanceID());
        Light& light = *static_cast<Light*>(gameObject.QueryComponentExactClassID(Light::kClassID));
        light.SetType(kLightDirectional);
        light.SetColor(color);
        light.SetIntensity(1.0f);
        light.Precalc();
        // Turned to look down: its light comes from above.
        static_cast<Transform*>(gameObject.QueryComponentExactClassID(Transform::kClassID))
            ->SetRotation(Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f));
        m_Settings->m_Sun = &light;
        return light;
    }

    SkyboxDevice m_Sky;
};

// Position, white, then the face's texture coordinate, as the face table
// reads: TL TR BR, TL BR BL for each of the six faces.
constexpr float kW = -1.0f; // marks the colour word
// Each face takes two table lines of three vertices, in the order +z, -z, +x, -x, +y, -y. Texture
// coordinates run from (0, 1) at the top left to (1, 0) at the bottom right. A vertex has six
// 4-byte words, 24 bytes, and 36 of them make 864.
constexpr float kCubeByHand[36][6] = {
    {-1, 1, 1, kW, 0, 1},   {1, 1, 1, kW, 1, 1},    {1, -1, 1, kW, 1, 0},
    {-1, 1, 1, kW, 0, 1},   {1, -1, 1, kW, 1, 0},   {-1, -1, 1, kW, 0, 0},
    {1, 1, -1, kW, 0, 1},   {-1, 1, -1, kW, 1, 1},  {-1, -1, -1, kW, 1, 0},
    {1, 1, -1, kW, 0, 1},   {-1, -1, -1, kW, 1, 0}, {1, -1, -1, kW, 0, 0},
    {1, 1, 1, kW, 0, 1},    {1, 1, -1, kW, 1, 1},   {1, -1, -1, kW, 1, 0},
    {1, 1, 1, kW, 0, 1},    {1, -1, -1, kW, 1, 0},  {1, -1, 1, kW, 0, 0},
    {-1, 1, -1, kW, 0, 1},  {-1, 1, 1, kW, 1, 1},   {-1, -1, 1, kW, 1, 0},
    {-1, 1, -1, kW, 0, 1},  {-1, -1, 1, kW, 1, 0},  {-1, -1, -1, kW, 0, 0},
    {-1, 1, -1, kW, 0, 1},  {1, 1, -1, kW, 1, 1},   {1, 1, 1, kW, 1, 0},
    {-1, 1, -1, kW, 0, 1},  {1, 1, 1, kW, 1, 0},    {-1, 1, 1, kW, 0, 0},
    {-1, -1, 1, kW, 0, 1},  {1, -1, 1, kW, 1, 1},   {1, -1, -1, kW, 1, 0},
    {-1, -1, 1, kW, 0, 1},  {1, -1, -1, kW, 1, 0},  {-1, -1, -1, kW, 0, 0},
};
} // namespace

TEST_F(SkyboxTest, ASixPassShaderDrawsTheHandWrittenCubeOneFacePerPass)
{
    DrawSkyboxGeometry(&SkyMaterial({"", "", "", "", "", ""}), *m_Camera);

    ASSERT_EQ(m_Sky.vertexUploads.size(), 1u);
    const std::vector<std::uint32_t>& words = m_Sky.vertexUploads[0];
    ASSERT_EQ(words.size() * 4, 864u);
    for (int v = 0; v < 36; ++v)
    {
        for (int k = 0; k < 6; ++k)
        {
            std::uint32_t expected;
            // Floats are compared by their bits, so the match is exact and even 0.0 and -0.0 count
            // as different.
            std::memcpy(&expected, &kCubeByHand[v][k], 4);
            // The colour is recognised by its column, not by the value of kW, since -1 is also a
            // valid coordinate. Four bytes of 255 are opaque white.
            if (k == 3)
                expected = 0xFFFFFFFFu;
            EXPECT_EQ(words[v * 6 + k], expected) << "vertex " << v << " word " << k;
        }
    }
    ASSERT_EQ(m_Sky.draws.size(), 6u);
    for (std::uint32_t face = 0; face < 6; ++face)
    {
        // The faces share one buffer, six vertices each, so pass 2 starts at vertex 12.
        EXPECT_EQ(m_Sky.draws[face].firstVertex, 6 * face);
        EXPECT_EQ(m_Sky.draws[face].vertexCount, 6u);
        EXPECT_EQ(m_Sky.draws[face].stride, 24u);
    }
    // Position, colour and a 2D texture coordinate at 0, 12 and 16.
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelVertex].offset, 0);
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelColor].offset, 12);
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelTexCoord0].offset, 16);
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelTexCoord0].dimension, 2);
    EXPECT_FALSE(m_Sky.lastLayout.channels[kShaderChannelNormal].IsValid());
}

// Five passes are not six, so the sphere is used. Three of the five are drawn, each with the
// complete sphere; the check is on the number of draws, not on which passes made them.
TEST_F(SkyboxTest, OtherShadersDrawTheSphereWithEachUnlitOrBasePass)
{
    DrawSkyboxGeometry(&SkyMaterial({"", "Vertex", "ForwardAdd", "ForwardBase", "ShadowCaster"}), *m_Camera);

    ASSERT_EQ(m_Sky.draws.size(), 3u);
    for (const SkyDraw& draw : m_Sky.draws)
    {
        EXPECT_EQ(draw.firstVertex, 0u);
        EXPECT_EQ(draw.vertexCount, 5040u);
        // 12 bytes of position, 4 of colour and 12 of a three-component texture coordinate. The
        // cube needs only 8 for its last part, hence its stride of 24.
        EXPECT_EQ(draw.stride, 28u);
    }
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelTexCoord0].offset, 16);
    EXPECT_EQ(m_Sky.lastLayout.channels[kShaderChannelTexCoord0].dimension, 3);

    // Unit positions, opaque white, texture coordinates equal to positions.
    ASSERT_EQ(m_Sky.vertexUploads.size(), 1u);
    const std::vector<std::uint32_t>& words = m_Sky.vertexUploads[0];
    ASSERT_EQ(words.size(), 5040u * 7);
    for (std::size_t v = 0; v < 5040; ++v)
    {
        float p[7];
        // p[3] receives the colour bits, which are a NaN when seen as a float. It is left out of
        // the arithmetic and the colour is checked through the integer word.
        std::memcpy(p, &words[v * 7], sizeof(p));
        ASSERT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5f) << v;
        ASSERT_EQ(words[v * 7 + 3], 0xFFFFFFFFu);
        ASSERT_EQ(std::memcmp(&words[v * 7], &words[v * 7 + 4], 12), 0) << v;
    }
}

TEST(SkyboxSphere, RefinementConcentratesTrianglesAtTheHorizon)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    BuildSkyboxSpherePositions(positions);
    // 512 triangles after subdividing, 960 and then 1680 after refining.
    ASSERT_EQ(positions.size(), 5040u);
    int nearHorizon = 0;
    for (std::size_t t = 0; t < positions.size(); t += 3)
    {
        const float maxY = std::max({std::fabs(positions[t].y), std::fabs(positions[t + 1].y),
                                     std::fabs(positions[t + 2].y)});
        // A triangle counts only when all three corners lie within 0.25 of the horizon plane, so
        // one that merely crosses the band is left out.
        nearHorizon += maxY <= 0.25f ? 1 : 0;
    }
    // The band |y| <= 0.25 covers a quarter of a unit sphere's area, so evenly sized triangles
    // would put at most about 420 of the 1680 inside it. Requiring more than 560 shows that the
    // refinement favours the horizon.
    EXPECT_GT(nearHorizon, 1680 / 3);
}

TEST_F(SkyboxTest, PlacementAtInfinityOrInsideTheFarPlaneInStereo)
{
    m_Camera->SetFar(1000.0f);
    m_Camera->SetNear(0.5f);
    struct Case
    {
        bool stereo;
        bool orthographic;
        float scale;
        bool setsProjection;
    };
    // In stereo the camera's projection is kept, so the sky has to fit inside the far plane: a
    // cube corner at scale 571.58 is about 571.58 * 1.732 = 990 away, short of 1000. The other
    // cases use a scale of 10000, well beyond the far plane, and need a projection of their own.
    for (const Case& c : {Case{true, false, 571.58f, false}, Case{false, false, 10000.0f, true},
                          Case{false, true, 10000.0f, true}})
    {
        SCOPED_TRACE(::testing::Message() << "stereo " << c.stereo << " orthographic " << c.orthographic);
        m_Camera->SetOrthographic(c.orthographic);
        Matrix4x4f world, projection;
        bool setProjection = false;
        CalculateSkyboxMatrices(*m_Camera, c.stereo, world, projection, setProjection);
        EXPECT_NEAR(world.Get(0, 0), c.scale, c.scale * 1e-5f);
        EXPECT_NEAR(world.Get(2, 2), c.scale, c.scale * 1e-5f);
        EXPECT_EQ(setProjection, c.setsProjection);
        // No projection was asked for in this case, so the contents of the matrix carry no
        // meaning.
        if (!c.setsProjection)
            continue;
        // These are -1 + 1e-6 and -1 in the depth and w rows. For a distant point depth / w
        // approaches 0.999999, just under 1, so the sky is not clipped at the far plane.
        EXPECT_FLOAT_EQ(projection.Get(2, 2), -0.99999899f);
        EXPECT_FLOAT_EQ(projection.Get(3, 2), -1.0f);
        // The near distance used is a hundredth of the camera's, 0.5 * 0.01 = 0.005.
        EXPECT_FLOAT_EQ(projection.Get(2, 3), 0.005f * -1.9999990f);
        if (c.orthographic)
        {
            // The orthographic camera keeps ones on the diagonal here, so its own scale does not
            // enter the sky's projection.
            EXPECT_EQ(projection.Get(0, 0), 1.0f);
            EXPECT_EQ(projection.Get(3, 3), 1.0f);
        }
    }
}

TEST_F(SkyboxTest, ThePerspectivePlacementIsGlmsTweakedInfiniteProjection)
{
    // The field of view is left at its default, so this guards the 60 degrees passed to glm below.
    ASSERT_EQ(m_Camera->GetFov(), 60.0f);
    m_Camera->SetAspect(1.5f);
    m_Camera->SetNear(0.3f);
    Matrix4x4f world, projection;
    bool setProjection = false;
    CalculateSkyboxMatrices(*m_Camera, false, world, projection, setProjection);
    // 0.003 is a hundredth of the 0.3 near plane, and 1e-6 is the small step that keeps infinity
    // inside the clip range. glm indexes by column first, hence oracle[column][row] against
    // Get(row, column).
    const glm::mat4 oracle = glm::tweakedInfinitePerspective(glm::radians(60.0f), 1.5f, 0.003f, 1e-6f);
    // The engine builds in float from the camera's own projection: a few
    // units in the last place of the largest element.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(projection.Get(row, column), oracle[column][row], 2e-6f) << row << "," << column;
}

TEST_F(SkyboxTest, TheSunLightsTheSkyUnlessThereIsNone)
{
    Orvix::Material& sky = SkyMaterial({""});
    DrawSkyboxGeometry(&sky, *m_Camera);
    ASSERT_EQ(m_Sky.draws.size(), 1u);
    // Without a sun the sky still gets defined values: a direction along -z with w = 0, and a
    // black colour.
    EXPECT_EQ(m_Sky.draws[0].lightPosition, Vector4f(0, 0, -1, 0));
    EXPECT_EQ(m_Sky.draws[0].lightColor, Vector4f(0, 0, 0, 0));

    const Light& sun = MakeSun(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    DrawSkyboxGeometry(&sky, *m_Camera);
    ASSERT_EQ(m_Sky.draws.size(), 2u);
    // Pointing down, the light comes from straight above.
    EXPECT_NEAR(m_Sky.draws[1].lightPosition.y, 1.0f, 1e-5f);
    EXPECT_EQ(m_Sky.draws[1].lightPosition.w, 0.0f);
    const ColorRGBAf& c = sun.GetFinalColor();
    // Compared with the light's final colour, not the one passed to MakeSun, because the final one
    // is what the sky receives.
    EXPECT_EQ(m_Sky.draws[1].lightColor, Vector4f(c.r, c.g, c.b, c.a));
    // Keeps the comparison above from passing merely because both colours are black.
    EXPECT_GT(c.r, 0.0f);
}

TEST_F(SkyboxTest, TheDeviceMatricesAreBackAfterEveryDraw)
{
    // Three different values, so a matrix restored into the wrong slot would show.
    m_Sky.world = Diagonal(2.0f);
    m_Sky.view = Diagonal(3.0f);
    m_Sky.projection = Diagonal(4.0f);
    // Runs the cube path and then the sphere path, as both change the device's matrices.
    for (auto passes : {std::initializer_list<const char*>{"", "", "", "", "", ""},
                        std::initializer_list<const char*>{""}})
    {
        DrawSkyboxGeometry(&SkyMaterial(passes), *m_Camera);
        EXPECT_EQ(m_Sky.world.Get(0, 0), 2.0f);
        EXPECT_EQ(m_Sky.view.Get(0, 0), 3.0f);
        EXPECT_EQ(m_Sky.projection.Get(0, 0), 4.0f);
    }
    ASSERT_FALSE(m_Sky.draws.empty());
    // Shows that the world matrix really was replaced for the draw; otherwise the checks above
    // would pass even if nothing had been set or restored.
    EXPECT_NE(m_Sky.draws[0].world.Get(0, 0), 2.0f) << "drawn with the sky's own world matrix";
}

TEST_F(SkyboxTest, NoMaterialDrawsNothingAndReleaseDeletesBothBuffers)
{
    DrawSkyboxGeometry(nullptr, *m_Camera);
    EXPECT_TRUE(m_Sky.draws.empty());
    EXPECT_TRUE(m_Sky.vertexUploads.empty());

    DrawSkyboxGeometry(&SkyMaterial({"", "", "", "", "", ""}), *m_Camera);
    DrawSkyboxGeometry(&SkyMaterial({""}), *m_Camera);
    // The cube and the sphere are each uploaded once into a buffer of their own, so the release
    // has two to delete.
    ASSERT_EQ(m_Sky.vertexUploads.size(), 2u);
    ReleaseSkyboxBuffers();
    EXPECT_EQ(m_Sky.deletedVertexBuffers, 2);
    // A second release finds nothing left and must not delete the same buffers again.
    ReleaseSkyboxBuffers();
    EXPECT_EQ(m_Sky.deletedVertexBuffers, 2);
}

TEST_F(SkyboxTest, TheSkyboxComponentRecordResolvesItsMaterial)
{
    Orvix::Material& sky = SkyMaterial({""});
    SkyboxComponentRecord record;
    // Both a record without a material and a null record give null, so callers may ask without
    // checking first.
    EXPECT_EQ(GetSkyboxComponentMaterial(&record), nullptr);
    record.customSkybox = &sky;
    EXPECT_EQ(GetSkyboxComponentMaterial(&record), &sky);
    EXPECT_EQ(GetSkyboxComponentMaterial(nullptr), nullptr);
}
