// The meta pass on a headless Mesa context: quad renderers placed by their
// records' scale-offsets in UV space, drawn with a minimal meta shader into a
// pooled target and read back as RGBA8; the global meta properties; which
// materials an emission pass draws; the fallback's console line. The debug
// overlay drawn with a project's own debug shaders, with the built-in ones at
// both GLES levels, and at the size example's screen.
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GITextures.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIAlbedoRendering.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIDebugViews.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIMetaShaderText.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/ColoredShaderText.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Support/SizedScreen.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Orvix::GameObject;
using Texel = std::array<std::uint8_t, 4>;

// Builds a one-pass shader whose vertex and fragment programs both carry the same GLES3 source.
// The flag adds or leaves out the Meta light mode tag and changes nothing else, so a test that
// compares the two forms compares how the pass is found, not how it draws. _Color defaults to
// white, which is what a material shows when nobody sets its colour.
std::string ShaderText(const char* name, bool metaPass)
{
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"texcoord1\" "
                    "TexCoord1 \"!!GLES3\n") +
        kGIMetaGLES3 + "\" }";
    const std::string tags = metaPass ? "Tags { \"LightMode\" = \"Meta\" } " : "";
    return std::string("Shader \"") + name +
           "\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { " + tags +
           "Cull Off Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } } } }";
}

// Shared at namespace scope because the console hook is a plain function pointer and cannot carry
// the fixture. SetUp clears it, so lines from one test do not reach the next.
std::vector<std::string> s_Console;
// Formats each console call into one entry, so tests can compare whole lines including the line
// break. The buffer holds 511 characters and a terminator; vsnprintf cuts anything longer, and a
// cut line would no longer equal the expected text.
bool CollectConsole(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    s_Console.push_back(line);
    return false;
}

// Runs a real GL device under the mesh renderer test world. The Make helpers build a shader,
// material, mesh and renderer and record them for destruction, Quarter places a renderer in the
// target, and At and Quarters read the result back.
class GIMetaPassMesa : public MeshRendererWorld
{
protected:
    // Side of the square GI target. Eight splits into quarters of 4 x 4 texels, and one halving
    // step still leaves 2 x 2 for each quarter.
    static constexpr int kSize = 8;
    static constexpr int kSurfaceSize = 32;

    void SetUp() override
    {
        MeshRendererWorld::SetUp();
        // Created before the device check, so it exists even when the test is skipped, and
        // TearDown destroys it without a condition.
        m_Mapper = CreateShaderServicesForTest();
        // Reads the size and level from the members, so a derived fixture has to change them in
        // its constructor; after this call a change no longer reaches the device.
        m_Mesa = CreateMesaDeviceForTests(m_SurfaceWidth, m_SurfaceHeight, m_Level);
        // GTEST_SKIP returns from this function alone. A derived SetUp goes on after calling this
        // one, so it has to test m_Mesa itself before using anything created below.
        if (m_Mesa == nullptr)
            GTEST_SKIP() << "no headless GL context";
        SetRealGfxDevice(m_Mesa);
        GlobalShaderState::Create();
        TempRenderTexturePool::Create();
        Shader::GetErrorShader();
        m_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Settings->Reset();
        // The GI code finds the settings through the manager table, which is how an albedo boost
        // set on m_Settings by a test reaches the meta properties.
        SetGlobalManager(kManagerLightmapSettings, m_Settings);
        s_Console.clear();
        // Installed last, so whatever the set-up prints is not counted by the tests that check the
        // console.
        SetConsolePrintHook(&CollectConsole);
    }
    // GoogleTest also calls this after a skipped SetUp. A null m_Mesa then means that the
    // settings, the global shader state and the texture pool were never created, so their removal
    // is guarded.
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        if (m_Mesa != nullptr)
        {
            // The table entry is cleared before the object goes, so the manager slot never points
            // at destroyed settings.
            SetGlobalManager(kManagerLightmapSettings, nullptr);
            DestroyObjectNow(m_Settings);
            // Walks backwards so that users go before what they use: MakeMaterial records the
            // shader first and the material second, and here the material is destroyed first. The
            // objects are looked up by instance ID because no pointers are kept.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                DestroyObjectNow(FindObjectInInstanceIDMap(*it));
            // The default material is not made through the helpers, so it is not in m_Made and
            // needs its own removal.
            if (Orvix::Material* fallback = Orvix::Material::GetDefaultMaterial())
                DestroyObjectNow(fallback);
            // The pooled targets are released while the GL device still exists; it is destroyed
            // further down.
            GetTempRenderTexturePool()->ReleaseAll();
            TempRenderTexturePool::Destroy();
            GlobalShaderState::Destroy();
        }
        DestroyShaderServicesForTest(m_Mapper);
        if (m_Mesa != nullptr)
            DestroyMesaDeviceForTests();
        // The Mesa device may be gone by now, so the test world's own device is put back before
        // the base class tears down its objects.
        SetGfxDevice(&TestDevice());
        MeshRendererWorld::TearDown();
    }

    // Records an object for destruction in TearDown. The order of calls matters, because the list
    // is undone from its end: record what an object depends on before the object itself.
    InstanceID Track(Object& object)
    {
        m_Made.push_back(object.GetInstanceID());
        return object.GetInstanceID();
    }
    // Compiles the given text on the current device, so SetUp must have created one. An
    // unsupported shader marks the test as failed but is still returned, because EXPECT does not
    // stop the function.
    Shader& MakeShader(const std::string& text)
    {
        Shader& shader = *static_cast<Shader*>(Object::CreateByClassID(
            Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        Track(shader);
        shader.SetScriptText(text, 0);
        EXPECT_TRUE(shader.IsSupported());
        return shader;
    }
    // Gives each material its own shader, all under the same name. The lightmap flags decide
    // whether an emission pass picks the material; metaPass false leaves out the tag and so sends
    // the draw to the fallback material.
    Orvix::Material& MakeMaterial(const ColorRGBAf& color, std::uint32_t lightmapFlags,
                                  bool metaPass = true)
    {
        Shader& shader = *static_cast<Shader*>(Object::CreateByClassID(
            Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        Track(shader);
        shader.SetScriptText(ShaderText("Tests/Meta", metaPass), 0);
        EXPECT_TRUE(shader.IsSupported());
        Orvix::Material& material = *Orvix::Material::CreateMaterial(&shader, 0);
        Track(material);
        // Properties are addressed by index, so the name is first turned into one; it has to match
        // the _Color declared in ShaderText.
        Glintform::FastPropertyName colorName;
        colorName.Init("_Color");
        material.SetColor(colorName.index, color);
        material.SetLightmapFlags(lightmapFlags);
        return material;
    }
    // A unit quad whose second UV set spans the unit square.
    Mesh& MakeQuad()
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::CreateByClassID(
            Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        Track(mesh);
        mesh.Reset();
        const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.SetVertices(corners, 4);
        // Listed in the same corner order as the vertices, so the UV layout has the shape of the
        // quad. Set 1 is the one that the test shader binds as texcoord1 and that the record's
        // scale-offset moves.
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetUV(1, uvs, 2, 4);
        // Two triangles along the diagonal from corner 0 to corner 2 cover the square without a
        // gap, so each texel of a quarter is expected to be drawn.
        const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }
    // Builds a GameObject with its own new quad and one material slot. The slot count is set
    // before slot 0 is filled. One slot also keeps the count of fallback messages simple: one for
    // each draw.
    MeshRenderer& MakeRenderer(Orvix::Material& material)
    {
        GameObject& gameObject =
            MakeGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
        Track(gameObject);
        ComponentOf<MeshFilter>(gameObject).SetSharedMesh(MakeQuad().GetInstanceID());
        MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
        return renderer;
    }
    // Quarter q of the target: 0 lower left, 1 lower right, 2 upper left, 3 upper right.
    static GIRendererDrawRecord Quarter(InstanceID renderer, int q)
    {
        // Scale 0.5 shrinks the unit UV square to a quarter, and the offset moves it by half the
        // target. With q = 1, q % 2 is 1 and the integer division q / 2 is 0, so the offset is
        // (0.5, 0) and an 8 x 8 target is covered at x 4 to 7 and y 0 to 3.
        return {renderer, Vector4f(0.5f, 0.5f, 0.5f * (q % 2), 0.5f * (q / 2)), {1, 1}, {0, 0}};
    }
    // Row 0 is the bottom row. The stride is kSize, so this fits full-size targets; a halved image
    // has to be indexed by hand.
    static Texel At(const std::vector<std::uint8_t>& texels, int x, int y)
    {
        const std::size_t o = (static_cast<std::size_t>(y) * kSize + x) * 4;
        return {texels[o], texels[o + 1], texels[o + 2], texels[o + 3]};
    }
    // The centre texel of each quarter.
    static std::array<Texel, 4> Quarters(const std::vector<std::uint8_t>& texels)
    {
        // Listed in the numbering of Quarter, so entry q is the colour drawn by the record made
        // with q.
        return {At(texels, 2, 2), At(texels, 6, 2), At(texels, 2, 6), At(texels, 6, 6)};
    }
    // Reads a vector from the global sheet. A property that was never set gives -1 in all
    // components, a value no test expects, so a missing property shows up as a mismatch instead of
    // passing as zero.
    static Vector4f GlobalVector(const char* name)
    {
        Glintform::FastPropertyName property;
        property.Init(name);
        const Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
        const int offset = sheet->FindVector(property);
        return offset >= 0 ? sheet->GetVectorAt(offset) : Vector4f(-1, -1, -1, -1);
    }
    // The float counterpart, with -1 for a missing property. This matters for
    // orvix_UseLinearSpace, whose expected value is 0.
    static float GlobalFloat(const char* name)
    {
        Glintform::FastPropertyName property;
        property.Init(name);
        const Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
        const int offset = sheet->FindFloat(property);
        return offset >= 0 ? sheet->GetFloatAt(offset) : -1.0f;
    }

    // A fixture may change the surface's size and the GLES level before SetUp.
    int m_SurfaceWidth = kSurfaceSize;
    int m_SurfaceHeight = kSurfaceSize;
    // The GLES level asked of the device; the parameterised fixture lowers it to GLES 2.
    GfxDeviceRenderer m_Level = kGfxRendererOpenGLES3x;
    ScriptMapper* m_Mapper = nullptr;
    // Null until a GL context was made, and so also the sign of a skipped test for TearDown and
    // the derived fixtures.
    GfxDeviceGLES* m_Mesa = nullptr;
    LightmapSettings* m_Settings = nullptr;
    // Instance IDs in order of creation, destroyed from the back.
    std::vector<InstanceID> m_Made;
};
} // namespace

// Calls the pass without any renderers, since the global properties are set even when there is
// nothing to draw.
TEST_F(GIMetaPassMesa, SetsTheMetaPropertiesForThePassAndFlags)
{
    // The shader gets the reciprocal, so a boost of 2 must arrive as 1 / 2 = 0.5.
    m_Settings->GetGISettings().m_AlbedoBoost = 2.0f;
    struct Case
    {
        std::uint32_t flags;
        int kind;
        Vector4f fragment;
        Vector4f vertex;
    };
    // For albedo the vectors are the same with flags 1 and 0, so the kind decides and not the
    // flags. For emission the flags count: 2 and 6 give one pair of vectors, while 9 changes both
    // the fragment and the vertex control.
    const Case cases[] = {
        {1, kGIMetaPassAlbedo, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {0, kGIMetaPassAlbedo, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {6, kGIMetaPassEmission, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {2, kGIMetaPassEmission, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {9, kGIMetaPassEmission, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        DrawRenderersWithMetaPass(c.flags, nullptr, 0, c.kind);
        EXPECT_EQ(GlobalVector("orvix_MetaFragmentControl"), c.fragment) << c.flags;
        EXPECT_EQ(GlobalVector("orvix_MetaVertexControl"), c.vertex) << c.flags;
        EXPECT_FLOAT_EQ(GlobalFloat("orvix_OneOverOutputBoost"), 0.5f);
        EXPECT_FLOAT_EQ(GlobalFloat("orvix_MaxOutputValue"), 0.97f);
        // No player settings: not linear.
        EXPECT_FLOAT_EQ(GlobalFloat("orvix_UseLinearSpace"), 0.0f);
    }
}

TEST_F(GIMetaPassMesa, OneQuadReadsBackAsRGBA8AndPostProcessingHalvesIt)
{
    // Distinct channels show the byte order of the read-back.
    Orvix::Material& material = MakeMaterial(ColorRGBAf(1.0f, 0.0f, 0.2f, 0.6f), 1);
    const GIRendererDrawRecord record = Quarter(MakeRenderer(material).GetInstanceID(), 1);
    // The material's colour as bytes: 1.0 gives 255, 0.2 x 255 is 51 and 0.6 x 255 is 153. All
    // four differ, so any swap of channels in the read-back is caught.
    const Texel colour{255, 0, 51, 153};
    const Texel empty{0, 0, 0, 0};

    // Filled with 0xEE, which is neither the drawn colour nor the cleared one, so a texel the
    // read-back leaves out is noticed.
    std::vector<std::uint8_t> raw(kSize * kSize * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedoForGI(kSize, kSize, &record, 1, raw.data(), 0, 0, 1, false, nullptr));
    EXPECT_EQ(Quarters(raw), (std::array<Texel, 4>{empty, colour, empty, empty}));
    // The whole lower-right quarter, and nothing beside it.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(At(raw, x, y), (x >= 4 && y < 4) ? colour : empty) << x << "," << y;
    // The pooled target must be handed back once the texels have been copied out.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);

    // One step: 4 x 4, the lit quarter now 2 x 2 texels.
    std::vector<std::uint8_t> half(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedoForGI(kSize, kSize, &record, 1, half.data(), 1, 1, 1, true, nullptr));
    // Texel (3, 1) of the 4 x 4 image, at byte (1 x 4 + 3) x 4 = 28. The lower-right quarter now
    // covers x 2 to 3 and y 0 to 1. The index is written out because At assumes rows of eight
    // texels.
    EXPECT_EQ((Texel{half[(1 * 4 + 3) * 4], half[(1 * 4 + 3) * 4 + 1], half[(1 * 4 + 3) * 4 + 2],
                     half[(1 * 4 + 3) * 4 + 3]}),
              colour);
}

// Puts one white quad with different lightmap flags into each quarter, so the lit quarters show
// directly which materials a pass accepted.
TEST_F(GIMetaPassMesa, EmissionDrawsOnlyTheMaterialsItsFlagsSelect)
{
    // Lightmap flags per quarter: 1 (real-time emissive), 2 (baked emissive),
    // 5 and 6 (bit 2: never in an emission pass).
    const ColorRGBAf white(1, 1, 1, 1);
    const std::uint32_t lightmapFlags[4] = {1, 2, 5, 6};
    std::vector<GIRendererDrawRecord> records;
    for (int q = 0; q < 4; ++q)
        records.push_back(
            Quarter(MakeRenderer(MakeMaterial(white, lightmapFlags[q])).GetInstanceID(), q));
    const Texel lit{255, 255, 255, 255};
    const Texel empty{0, 0, 0, 0};
    struct Case
    {
        std::uint32_t flags;
        std::array<Texel, 4> expected;
    };
    // Pass flag 2 selects material flag 1 and pass flag 4 selects material flag 2; 6 selects both.
    // The materials with 5 = 4 + 1 and 6 = 4 + 2 also carry a selected bit, yet stay dark because
    // of the 4.
    const Case cases[] = {
        {2, {lit, empty, empty, empty}},
        {4, {empty, lit, empty, empty}},
        {6, {lit, lit, empty, empty}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> texels(kSize * kSize * 4, 0xEE);
        ASSERT_TRUE(RenderEmissionForGI(kSize, kSize, records.data(), records.size(), texels.data(),
                                        0, 0, c.flags, false, nullptr));
        EXPECT_EQ(Quarters(texels), c.expected) << c.flags;
    }
    // The albedo pass draws them all.
    std::vector<std::uint8_t> albedo(kSize * kSize * 4, 0xEE);
    // The same records with the same flags are all lit here, which shows that the dark quarters
    // above come from the emission choice and not from bad placement.
    ASSERT_TRUE(RenderAlbedoForGI(kSize, kSize, records.data(), records.size(), albedo.data(), 0, 0,
                                  1, false, nullptr));
    EXPECT_EQ(Quarters(albedo), (std::array<Texel, 4>{lit, lit, lit, lit}));
}

TEST_F(GIMetaPassMesa, OnlyMeshRenderersWithAMetaPassOrTheFallbackContribute)
{
    const ColorRGBAf white(1, 1, 1, 1);
    MeshRenderer& renderer = MakeRenderer(MakeMaterial(white, 1));
    // Not a mesh renderer: the filter on the same GameObject.
    const InstanceID filter = renderer.GetGameObjectPtr()
                                  ->QueryComponentExactClassID(MeshFilter::kClassID)
                                  ->GetInstanceID();
    // A material without a meta pass; the default material (the error
    // shader's here, no "Standard") has none either.
    MeshRenderer& noMeta = MakeRenderer(MakeMaterial(white, 1, false));
    // Three records that cannot contribute, for three reasons: the ID of another kind of
    // component, a material without a meta pass, and no object at all.
    const GIRendererDrawRecord records[] = {Quarter(filter, 0), Quarter(noMeta.GetInstanceID(), 1),
                                            Quarter(kInstanceIDNone, 2)};
    std::vector<std::uint8_t> texels(kSize * kSize * 4, 0xEE);
    // Records that cannot be drawn are passed over; the call still succeeds and returns a cleared
    // target.
    ASSERT_TRUE(
        RenderAlbedoForGI(kSize, kSize, records, 3, texels.data(), 0, 0, 1, false, nullptr));
    const Texel empty{0, 0, 0, 0};
    EXPECT_EQ(Quarters(texels), (std::array<Texel, 4>{empty, empty, empty, empty}));
    // Once per slot and per draw: the pass draws everything twice.
    const std::string line =
        "GI: material does not have Meta pass, and could not find default material. "
        "Object will not be affecting GI.\n";
    // One slot times two draws gives 2. The count is exact, so it also shows that the filter's
    // record and the empty ID print no such line.
    EXPECT_EQ(std::count(s_Console.begin(), s_Console.end(), line), 2);
}

TEST_F(GIMetaPassMesa, WithoutAGraphicsDeviceOrWithABadSizeNothingIsWritten)
{
    // Kept and put back before the first check, so a failing assertion cannot leave the fixture
    // without the device that TearDown needs.
    GfxDevice* device = GetGfxDevicePtr();
    SetGfxDevice(nullptr);
    std::vector<std::uint8_t> texels(16, 0xEE);
    const bool rendered =
        RenderAlbedoForGI(2, 2, nullptr, 0, texels.data(), 0, 0, 1, true, nullptr);
    SetGfxDevice(device);
    EXPECT_FALSE(rendered);
    EXPECT_EQ(texels, std::vector<std::uint8_t>(16, 0xEE));
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(s_Messages.empty());
    EXPECT_EQ(s_Messages.back().text,
              "Error: Global Illumination requires a graphics device to render albedo.");

    // A size the pool would read as a share of the camera's is refused, and
    // the destination stays as it was.
    for (const auto& [width, height] : {std::pair{-2, 2}, std::pair{2, 0}})
    {
        EXPECT_FALSE(
            RenderEmissionForGI(width, height, nullptr, 0, texels.data(), 0, 0, 2, false, nullptr));
        EXPECT_FALSE(
            RenderAlbedoForGI(width, height, nullptr, 0, texels.data(), 0, 0, 1, false, nullptr));
    }
    // A missing destination is refused too, even though the size is valid.
    EXPECT_FALSE(RenderEmissionForGI(2, 2, nullptr, 0, nullptr, 0, 0, 2, true, nullptr));
    EXPECT_EQ(texels, std::vector<std::uint8_t>(16, 0xEE));
    // None of the refused calls may leave a target taken from the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

namespace
{
// Stands in for the texture view shader. A decode x above 90 switches it from sampling to showing
// its uniforms as colour, with decode y in green and the linear conversion in blue, so a test can
// read values that otherwise never reach the screen.
const char* const kTextureViewGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform sampler2D _MainTex;
uniform mediump vec4 _Decode_HDR;
uniform mediump float _ConvertToLinearSpace;
in highp vec2 uv;
out mediump vec4 fragColor;
// Kind 2 shows its decode values instead of the texture.
void main()
{
    fragColor = _Decode_HDR.x > 90.0 ? vec4(0.0, _Decode_HDR.y, _ConvertToLinearSpace, 1.0)
                                     : texture(_MainTex, uv);
}
#endif
)";

// Wraps GLSL into a one-pass shader for the overlay. Culling is off and the depth test always
// passes, so neither winding nor earlier depth can hide a draw. The binds must name the vertex
// inputs that the GLSL reads.
std::string DebugShaderText(const char* name, const char* properties, const char* binds,
                            const char* glsl)
{
    const std::string program =
        std::string("SubProgram \"gles3 \" { ") + binds + " \"!!GLES3\n" + glsl + "\" }";
    return std::string("Shader \"") + name + "\" { Properties { " + properties +
           " } SubShader { Pass { Cull Off ZTest Always Program \"vp\" { " + program +
           " } Program \"fp\" { " + program + " } } } }";
}

// The overlay on a screen the size of the surface.
class GIOverlayMesa : public GIMetaPassMesa
{
protected:
    void SetUp() override
    {
        GIMetaPassMesa::SetUp();
        // The overlay takes its layout from the screen, so the screen must have the size of the
        // surface for the pixel positions in the tests to hold. The check is needed because a skip
        // in the base SetUp does not end this function.
        if (m_Mesa != nullptr)
            InitScreenManager(std::make_unique<SizedScreen>(m_SurfaceWidth, m_SurfaceHeight));
    }
    void TearDown() override
    {
        // Released under the same condition as it was set up, and before the base fixture removes
        // the device.
        if (m_Mesa != nullptr)
            ReleaseScreenManager();
        GIMetaPassMesa::TearDown();
    }
    // The back buffer after the overlay of a texture filled with one colour
    // (RGBA rows from the bottom).
    std::vector<std::uint8_t> DrawFilledTexture(int width, int height, const ColorRGBAf& color,
                                                float scale, Renderer* renderer = nullptr,
                                                int kind = 0)
    {
        Texture2D* texture = CreateGITexture2D(width, height, kTexFormatRGBA32, 1, "filled");
        Track(*texture);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture->SetPixel(0, x, y, color);
        // Passes the written pixels on to the texture; it has to follow the SetPixel loop and come
        // before the draw.
        texture->UpdateImageData(false, false);
        m_Mesa->BeginFrame();
        m_Mesa->SetViewport(GfxRectInt{0, 0, m_SurfaceWidth, m_SurfaceHeight});
        // Blue is the background, so a pixel the overlay leaves alone can be told from the red
        // texture and from the frame colours.
        m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        DrawGIDebugTexture(texture, 1, renderer, kind, scale);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(m_SurfaceWidth) *
                                         m_SurfaceHeight * 4);
        // Read before EndFrame, while the frame just drawn is still the current one.
        EXPECT_TRUE(
            m_Mesa->CaptureScreenshot(0, 0, m_SurfaceWidth, m_SurfaceHeight, pixels.data()));
        m_Mesa->EndFrame();
        return pixels;
    }
    // A 4 x 4 red texture.
    std::vector<std::uint8_t> DrawRedTexture(float scale, Renderer* renderer = nullptr,
                                             int kind = 0)
    {
        return DrawFilledTexture(4, 4, ColorRGBAf(1, 0, 0, 1), scale, renderer, kind);
    }
    // Rows are as long as the surface is wide, unlike At, whose rows have the size of the GI
    // target.
    Texel Pixel(const std::vector<std::uint8_t>& pixels, int x, int y) const
    {
        const std::size_t o = (static_cast<std::size_t>(y) * m_SurfaceWidth + x) * 4;
        return {pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
    }
};

// The project's own debug shaders, found by name through its script mapper.
class GIDebugViewsMesa : public GIOverlayMesa
{
protected:
    void SetUp() override
    {
        GIOverlayMesa::SetUp();
        // Without a device the shaders below could not be compiled, and MakeShader would report a
        // failure in a test that is meant to be skipped.
        if (m_Mesa == nullptr)
            return;
        // The names are the lookup keys of the overlay, so they must match exactly; the name
        // inside the shader text is kept the same.
        m_Mapper->AddShader(
            &MakeShader(DebugShaderText("Unlit/Color", "_Color (\"Color\", Color) = (1,1,1,1)",
                                        "Bind \"vertex\" Vertex", kColoredGLES3)),
            "Unlit/Color");
        m_Mapper->AddShader(
            &MakeShader(DebugShaderText(
                "Hidden/GIDebug/TextureUV", "_MainTex (\"Texture\", 2D) = \"white\" {}",
                "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0", kTextureViewGLES3)),
            "Hidden/GIDebug/TextureUV");
        // Uses the meta shader's source, which already turns the second UV set into positions and
        // fills with _Color.
        m_Mapper->AddShader(
            &MakeShader(DebugShaderText(
                "Hidden/GIDebug/UV1sAsPositions", "_Color (\"Color\", Color) = (1,1,1,1)",
                "Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1", kGIMetaGLES3)),
            "Hidden/GIDebug/UV1sAsPositions");
    }
};

// No project shaders: the engine's built-in ones draw, at both GLES levels
// (true: GLES 2).
class GIDebugViewsBuiltinMesa : public GIOverlayMesa, public ::testing::WithParamInterface<bool>
{
protected:
    GIDebugViewsBuiltinMesa()
    {
        // Set in the constructor, which runs before SetUp creates the device. GetParam is already
        // valid here.
        if (GetParam())
            m_Level = kGfxRendererOpenGLES20;
    }
};

// The screen of the overlay's size example.
class GIDebugViewsLargeScreenMesa : public GIOverlayMesa
{
protected:
    GIDebugViewsLargeScreenMesa()
    {
        // Also set before SetUp, so that the surface and the screen made from these members agree.
        m_SurfaceWidth = 1024;
        m_SurfaceHeight = 768;
    }
};
} // namespace

// Samples both sides of each edge, so an error of one pixel in position, size or frame width
// fails.
TEST_F(GIDebugViewsMesa, TheTextureIsDrawnInsideItsFrame)
{
    const Texel red{255, 0, 0, 255};
    const Texel blue{0, 0, 255, 255};
    const Texel white{255, 255, 255, 255};
    const Texel orange{242, 184, 68, 255};

    // Scale 1 on a 32 x 32 screen: 22 x 22 at (5, 5), a white frame around.
    const std::vector<std::uint8_t> fitted = DrawRedTexture(1.0f);
    // Starting at 5 with 22 pixels, the last one is 5 + 22 - 1 = 26. The frame is then at 4 and
    // 27, and the background begins at 3 and 28.
    EXPECT_EQ(Pixel(fitted, 5, 5), red);
    EXPECT_EQ(Pixel(fitted, 26, 26), red);
    EXPECT_EQ(Pixel(fitted, 15, 15), red);
    for (const auto& [x, y] :
         {std::pair{4, 15}, std::pair{27, 15}, std::pair{15, 4}, std::pair{15, 27}})
        EXPECT_EQ(Pixel(fitted, x, y), white) << x << "," << y;
    EXPECT_EQ(Pixel(fitted, 3, 15), blue);
    EXPECT_EQ(Pixel(fitted, 28, 15), blue);
    // The viewport is given back.
    EXPECT_EQ(m_Mesa->GetViewport().width, kSurfaceSize);

    // Scale 0: its own 4 x 4 at (5, 5) in an orange frame.
    const std::vector<std::uint8_t> own = DrawRedTexture(0.0f);
    // Here the last texture pixel is 5 + 4 - 1 = 8, so the frame lies at 4 and 9 and pixel 10 is
    // background again.
    EXPECT_EQ(Pixel(own, 5, 5), red);
    EXPECT_EQ(Pixel(own, 8, 8), red);
    EXPECT_EQ(Pixel(own, 4, 6), orange);
    EXPECT_EQ(Pixel(own, 9, 6), orange);
    EXPECT_EQ(Pixel(own, 10, 6), blue);
}

TEST_F(GIDebugViewsMesa, TheDecodeValuesAndTheUVOverlayReachTheirShaders)
{
    const Texel red{255, 0, 0, 255};
    // Kind 2 without player settings (not gamma): decode (97, 1), no linear
    // conversion.
    EXPECT_EQ(Pixel(DrawRedTexture(1.0f, nullptr, 2), 15, 15), (Texel{0, 255, 0, 255}));

    // The renderer's UV layout (real-time set, not in the scene mapping: the
    // whole unit square) in the wire colour over the texture; the device has
    // no wireframe, so it is filled.
    MeshRenderer& renderer = MakeRenderer(MakeMaterial(ColorRGBAf(1, 1, 1, 1), 1));
    // The exact wire colour, alpha included, shows that the overlay replaces the texture colour
    // and is not blended with it.
    EXPECT_EQ(Pixel(DrawRedTexture(1.0f, &renderer), 15, 15), (Texel{125, 176, 250, 95}));
    // Scale 0: no overlay.
    EXPECT_EQ(Pixel(DrawRedTexture(0.0f, &renderer), 6, 6), red);
}

// Sets up a view where one unit is one pixel, then draws with a shifted world matrix in place to
// see both that the box ignores it and that it is still there afterwards.
TEST_F(GIDebugViewsMesa, TheBoundsAreDrawnAsAWireBoxAndTheWorldMatrixIsKept)
{
    BeginBlueFrame(*m_Mesa, kSurfaceSize);
    Matrix4x4f ortho;
    // Maps 0 to 32 in x and y onto the 32 pixels of the surface, so world coordinates can be read
    // as pixel positions.
    ortho.SetOrtho(0, kSurfaceSize, 0, kSurfaceSize, -100, 100);
    m_Mesa->SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Mesa->SetViewMatrix(identity);
    Matrix4x4f world;
    // A shift by 3 is large enough to move the outline off the sampled pixels if the bounds were
    // drawn with this matrix.
    world.SetTranslate(Vector3f(3, 0, 0));
    m_Mesa->SetWorldMatrix(world);
    // Seen from the front: the outline of x 6.1 .. 25.9 and y 6.1 .. 25.9.
    DrawGIDebugBounds(Vector3f(16, 16, 0), Vector3f(9.8f, 9.8f, 1));
    std::vector<std::uint8_t> pixels(kSurfaceSize * kSurfaceSize * 4);
    ASSERT_TRUE(m_Mesa->CaptureScreenshot(0, 0, kSurfaceSize, kSurfaceSize, pixels.data()));
    m_Mesa->EndFrame();
    const Texel wire{125, 176, 250, 95};
    const Texel blue{0, 0, 255, 255};
    EXPECT_EQ(Pixel(pixels, 6, 16), wire);
    EXPECT_EQ(Pixel(pixels, 25, 16), wire);
    EXPECT_EQ(Pixel(pixels, 16, 6), wire);
    EXPECT_EQ(Pixel(pixels, 16, 25), wire);
    // The centre and a point just inside the left edge stay blue, so the box is an outline and not
    // filled.
    EXPECT_EQ(Pixel(pixels, 16, 16), blue);
    EXPECT_EQ(Pixel(pixels, 9, 16), blue);
    // Element (0, 3) holds the x translation, so 3 means that the caller's matrix was put back.
    EXPECT_EQ(m_Mesa->GetWorldMatrix().Get(0, 3), 3.0f);
}

TEST_F(GIMetaPassMesa, AMaterialWithoutAMetaPassDrawsWithTheStandardMaterial)
{
    // "Standard" has a meta pass (white by default); the renderer's own
    // material has none.
    m_Mapper->AddShader(&MakeShader(ShaderText("Standard", true)), "Standard");
    // The material is red while the fallback is white, so the colour in the target tells which of
    // the two was drawn.
    MeshRenderer& renderer = MakeRenderer(MakeMaterial(ColorRGBAf(1, 0, 0, 1), 1, false));
    const GIRendererDrawRecord record = Quarter(renderer.GetInstanceID(), 3);
    std::vector<std::uint8_t> texels(kSize * kSize * 4, 0xEE);
    ASSERT_TRUE(
        RenderAlbedoForGI(kSize, kSize, &record, 1, texels.data(), 0, 0, 1, false, nullptr));
    const Texel empty{0, 0, 0, 0};
    EXPECT_EQ(Quarters(texels),
              (std::array<Texel, 4>{empty, empty, empty, Texel{255, 255, 255, 255}}));
    // With a fallback found, the message about the missing default material must not appear.
    EXPECT_TRUE(s_Console.empty());
}

namespace
{
// Each channel within one step of the expected byte.
bool NearTexel(const Texel& a, const Texel& b)
{
    for (int i = 0; i < 4; ++i)
    {
        // The bytes are widened to int so that the difference can be negative. Against 153, the
        // values 152 and 154 pass and 155 does not.
        if (std::abs(int(a[i]) - int(b[i])) > 1)
            return false;
    }
    return true;
}
} // namespace

TEST_P(GIDebugViewsBuiltinMesa, TheBuiltInShadersDrawTheFramedTextureItsDecodeAndTheUVOverlay)
{
    // Checks that the context really has the level asked for; otherwise both parameter values
    // could test the same one.
    EXPECT_EQ(m_Level, m_Mesa->GetRenderer());
    const Texel red{255, 0, 0, 255};
    const std::vector<std::uint8_t> fitted = DrawRedTexture(1.0f);
    EXPECT_EQ(Pixel(fitted, 5, 5), red);
    EXPECT_EQ(Pixel(fitted, 26, 26), red);
    for (const auto& [x, y] :
         {std::pair{4, 15}, std::pair{27, 15}, std::pair{15, 4}, std::pair{15, 27}})
        EXPECT_EQ(Pixel(fitted, x, y), (Texel{255, 255, 255, 255})) << x << "," << y;
    EXPECT_EQ(Pixel(fitted, 3, 15), (Texel{0, 0, 255, 255}));

    // Bytes (51, 102, 0, 153): shown as stored and opaque, and (kind 5) as
    // a texel of range 5 scaled by its alpha, 0.2 x 5 x 0.6 = 0.6.
    const ColorRGBAf stored(0.2f, 0.4f, 0.0f, 0.6f);
    // The stored alpha of 153 must not reach the screen: the plain view writes 255.
    const Texel plain = Pixel(DrawFilledTexture(4, 4, stored, 1.0f), 15, 15);
    EXPECT_TRUE(NearTexel(plain, Texel{51, 102, 0, 255}))
        << int(plain[0]) << " " << int(plain[1]) << " " << int(plain[2]) << " " << int(plain[3]);
    // Green would be 0.4 x 5 x 0.6 = 1.2 and is clamped to 255, red is 0.6 x 255 = 153, and blue
    // stays 0. The comparison allows one step because the result depends on shader precision.
    const Texel decoded = Pixel(DrawFilledTexture(4, 4, stored, 1.0f, nullptr, 5), 15, 15);
    EXPECT_TRUE(NearTexel(decoded, Texel{153, 255, 0, 255}))
        << int(decoded[0]) << " " << int(decoded[1]) << " " << int(decoded[2]) << " "
        << int(decoded[3]);

    // A mesh renderer's real-time UVs (the whole unit square) in the wire
    // colour, filled (no wireframe on GLES); a renderer that is not a mesh
    // renderer gets no UV overlay.
    // The renderers' own material is never drawn here.
    Orvix::Material& material = *Orvix::Material::CreateMaterial(Shader::GetErrorShader(), 0);
    Track(material);
    MeshRenderer& mesh = MakeRenderer(material);
    EXPECT_EQ(Pixel(DrawRedTexture(1.0f, &mesh), 15, 15), (Texel{125, 176, 250, 95}));
    GameObject& line = MakeGameObject("Line", {"Transform", "LineRenderer"});
    Track(line);
    LineRenderer& lineRenderer = ComponentOf<LineRenderer>(line);
    lineRenderer.SetMaterialCount(1);
    lineRenderer.SetMaterialAt(material.GetInstanceID(), 0);
    // Plain red in the middle, where the mesh renderer gave the wire colour, shows that no UV
    // layout was drawn.
    EXPECT_EQ(Pixel(DrawRedTexture(1.0f, &lineRenderer), 15, 15), red);
}

// Bool() runs the suite with false and true; the lambda turns them into the readable test name
// suffixes GLES3 and GLES2.
INSTANTIATE_TEST_SUITE_P(Levels, GIDebugViewsBuiltinMesa, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& level)
                         { return level.param ? "GLES2" : "GLES3"; });

TEST_F(GIDebugViewsLargeScreenMesa, HalfScaleFitsATwoToOneTextureAs506By253AtFiveFiveInAWhiteFrame)
{
    // The texture is 256 x 128 and the expected 506 x 253 keeps that ratio of 2 to 1, although the
    // screen itself is 4 to 3.
    const std::vector<std::uint8_t> pixels =
        DrawFilledTexture(256, 128, ColorRGBAf(1, 0, 0, 1), 0.5f);
    const Texel red{255, 0, 0, 255};
    const Texel white{255, 255, 255, 255};
    const Texel blue{0, 0, 255, 255};
    // The texture covers x 5 to 510 and y 5 to 257, the frame one pixel more.
    for (const auto& [x, y] :
         {std::pair{5, 5}, std::pair{510, 5}, std::pair{5, 257}, std::pair{510, 257}})
        EXPECT_EQ(Pixel(pixels, x, y), red) << x << "," << y;
    // The last texture pixels are 5 + 506 - 1 = 510 and 5 + 253 - 1 = 257, which puts the frame at
    // 511 and 258. The two corner samples show that the frame is closed there.
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{511, 258}, std::pair{4, 100},
                               std::pair{511, 100}, std::pair{100, 4}, std::pair{100, 258}})
        EXPECT_EQ(Pixel(pixels, x, y), white) << x << "," << y;
    for (const auto& [x, y] :
         {std::pair{3, 100}, std::pair{512, 100}, std::pair{100, 3}, std::pair{100, 259}})
        EXPECT_EQ(Pixel(pixels, x, y), blue) << x << "," << y;
}
