// A particle drawn for real on a headless Mesa context through a camera
// render: culled with the bounds the frame update handed over, drawn by the
// forward pass with an unlit vertex-colour shader.
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/Renderer/ParticleRenderer.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Odd, so the centre pixel's centre lies on the view axis.
constexpr int kParticlePixelSize = 17;

// Builds the ShaderLab text around one GLES3 program string. The same string goes into both the
// "vp" and the "fp" block, and its Bind entries feed position and colour from the vertex stream.
// Cull Off makes the winding of the particle quad irrelevant to the result.
std::string ParticleColorShader()
{
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"color\" Color \"!!GLES3\n") +
        kVertexColorGLES3 + "\" }";
    return "Shader \"Tests/ParticleColor\" { SubShader { Pass { Cull Off ZWrite Off Program \"vp\" { " + program +
           " } Program \"fp\" { " + program + " } } } }";
}

// Fixture shared by both pixel tests. Each test fills m_Shader itself, while the mapper and the
// shader's destruction are handled here.
class ParticleRendererPixelTest : public CameraRenderMesaTest
{
protected:
    ParticleRendererPixelTest() : CameraRenderMesaTest(kParticlePixelSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        // m_Mesa is null when no context could be made. The setup then stops early, and the tests
        // report it through their first ASSERT instead of crashing here.
        if (m_Mesa != nullptr)
        {
            m_Mapper = CreateShaderServicesForTest();
            InitializeAllClassesGraphics();
        }
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            // m_Shader is still null when a test stopped before creating it. A shader that exists
            // is destroyed while the shader services are still up, and the base world is released
            // after both.
            if (m_Shader != nullptr)
                DestroyObjectNow(m_Shader);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // The whole target's RGBA rows after one culled camera render into black.
    std::vector<std::uint8_t> RenderImage()
    {
        RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        target.SetWidth(kParticlePixelSize);
        target.SetHeight(kParticlePixelSize);
        Camera& camera = MakeCamera("Main");
        camera.SetTargetTexture(&target);
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

        // Puts the renderer into the scene, so it has to run after the test has handed over bounds
        // and before culling reads the scene.
        RefreshDirtyRenderers();
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        // Exactly one renderer must survive culling. A failure here separates wrong bounds from
        // wrong drawing, since both would otherwise just show a black image.
        EXPECT_EQ(output.visibleRenderers.size(), 1);
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        // The readback takes its pixels from the active target, so the camera's target is made
        // active again after the render and before ReadbackImage, still inside the frame.
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(kParticlePixelSize, kParticlePixelSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kParticlePixelSize, kParticlePixelSize, 0, 0));
        m_Mesa->EndFrame();
        // Jobs may still be using the culling output, so they are waited for before its storage is
        // released.
        output.WaitForJobs();
        output.Release();
        std::vector<std::uint8_t> pixels;
        // Rows are appended one by one into a tightly packed buffer: 68 bytes a row, 1156 bytes in
        // all, which is the size ExpectCentredSquare demands.
        for (int y = 0; y < kParticlePixelSize; ++y)
            pixels.insert(pixels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + 4 * kParticlePixelSize);
        return pixels;
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
};

// The image shows the particle's (0, 200, 100) square of five by five pixels
// at the centre and black from four pixels out; the green pixels it covers.
int ExpectCentredSquare(const std::vector<std::uint8_t>& image)
{
    EXPECT_EQ(image.size(), std::size_t(4 * kParticlePixelSize * kParticlePixelSize));
    // EXPECT_EQ does not leave the function, so this return keeps the loop from reading past a
    // short image. The -1 can never equal a pixel count, so the caller's check fails too.
    if (image.size() != std::size_t(4 * kParticlePixelSize * kParticlePixelSize))
        return -1;
    int covered = 0;
    for (int y = 0; y < kParticlePixelSize; ++y)
    {
        for (int x = 0; x < kParticlePixelSize; ++x)
        {
            const std::uint8_t* pixel = image.data() + 4 * (y * kParticlePixelSize + x);
            // Distance in whole pixels from the middle column, 17 / 2 = 8. Column 6 gives 2 and
            // must be coloured, column 5 gives 3 and is left open, column 4 gives 4 and must be
            // black.
            const int dx = std::abs(x - kParticlePixelSize / 2);
            const int dy = std::abs(y - kParticlePixelSize / 2);
            const std::vector<std::uint8_t> rgb(pixel, pixel + 3);
            if (dx <= 2 && dy <= 2)
            {
                EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0, 200, 100})) << x << ", " << y;
            }
            else if (dx >= 4 || dy >= 4)
            {
                EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0, 0, 0})) << x << ", " << y;
            }
            // Counts lit pixels over the whole image, including the ring at distance 3 that
            // neither branch above checks. A square that spills into that ring therefore shows up
            // as a count above 25.
            covered += rgb[1] != 0 ? 1 : 0;
        }
    }
    return covered;
}

TEST_F(ParticleRendererPixelTest, CameraFacingParticleCoversItsPixelsAndNothingElse)
{
    ASSERT_NE(m_Mesa, nullptr);
    m_Shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    m_Shader->SetScriptText(ParticleColorShader(), 0);
    ASSERT_TRUE(m_Shader->IsSupported());
    Orvix::Material& material = *Orvix::Material::CreateMaterial(m_Shader, 0);

    Orvix::GameObject& gameObject =
        *CreateGameObjectWithComponents("Particles", {"Transform", "ParticleSystem", "ParticleSystemRenderer"});
    auto& system = *static_cast<ParticleSystem*>(gameObject.QueryComponentExactClassID(ParticleSystem::kClassID));
    auto& renderer =
        *static_cast<ParticleSystemRenderer*>(gameObject.QueryComponentExactClassID(ParticleSystemRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(material.GetInstanceID(), 0);
    system.Stop();
    // Keeps the particle position in world space, so the game object's transform plays no part in
    // where the square lands.
    system.GetMainState().moveWithTransform = false;
    // Two units wide at depth 5 of a 60-degree view: about 5.9 of 17 pixels.
    ParticleRecord record{};
    // The view is 2 * 5 * tan(30°) = 5.77 units high at this depth, so two units cover 2 / 5.77 *
    // 17 = 5.89 pixels, or 2.94 to each side of the centre.
    record.position = Vector3f(0, 0, 5);
    record.size = 2.0f;
    record.color = ColorRGBA32(0, 200, 100, 255);
    record.lifetime = record.startLifetime = 100.0f;
    system.SetParticles(&record, 1);
    // UpdateBounds computes the box from the particles just set and FinishUpdate passes it to the
    // renderer, so the order matters. Without the pair the renderer would have no bounds to be
    // culled with.
    system.UpdateBounds();
    system.FinishUpdate();

    const std::vector<std::uint8_t> image = RenderImage();
    const int covered = ExpectCentredSquare(image);
    // Pixel centres within 2.94 pixels of the middle: five by five.
    EXPECT_EQ(covered, 25) << ::testing::PrintToString(Errors());
}

// A world-space legacy emitter holding whatever the test puts in it.
class PixelLegacyEmitter : public LegacyParticleEmitter
{
public:
    Orvix::GameObject* gameObject = nullptr;
    Orvix::GameObject* GetGameObject() const override { return gameObject; }
    LegacyParticleAnimator* GetAnimator() override { return nullptr; }
    LegacyWorldParticleCollider* GetWorldCollider() override { return nullptr; }
    void FillNewParticles(std::size_t, const Vector3f&, const Vector3f&, float) override {}
};

// The finder is a plain function pointer and cannot carry state, so the emitter under test is
// reached through this pointer. It refers to a local of the test and must be cleared before that
// local dies.
PixelLegacyEmitter* s_PixelLegacyEmitter = nullptr;

// Answers for the one game object the registered emitter belongs to and returns null for others,
// or when no emitter is registered.
LegacyParticleEmitter* FindPixelLegacyEmitter(const Orvix::GameObject& gameObject)
{
    return s_PixelLegacyEmitter != nullptr && s_PixelLegacyEmitter->gameObject == &gameObject ? s_PixelLegacyEmitter
                                                                                              : nullptr;
}

TEST_F(ParticleRendererPixelTest, LegacyCameraFacingParticleCoversItsPixelsAndNothingElse)
{
    ASSERT_NE(m_Mesa, nullptr);
    m_Shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    m_Shader->SetScriptText(ParticleColorShader(), 0);
    ASSERT_TRUE(m_Shader->IsSupported());
    Orvix::Material& material = *Orvix::Material::CreateMaterial(m_Shader, 0);

    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Legacy", {"Transform", "ParticleRenderer"});
    auto& renderer =
        *static_cast<ParticleRenderer*>(gameObject.QueryComponentExactClassID(ParticleRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(material.GetInstanceID(), 0);
    PixelLegacyEmitter emitter;
    emitter.gameObject = &gameObject;
    s_PixelLegacyEmitter = &emitter;
    SetLegacyEmitterFinder(&FindPixelLegacyEmitter);
    // The same particle as above: two units wide at depth 5.
    LegacyParticle particle{};
    particle.position = Vector3f(0, 0, 5);
    particle.size = 2.0f;
    particle.energy = particle.startEnergy = 1.0f;
    particle.color = ColorRGBA32(0, 200, 100, 255);
    emitter.particles.push_back(particle);
    // No emitter update runs in this test, so its results are written by hand: a box shrunk to the
    // particle's position, plus the particle size by which the renderer can grow it.
    emitter.work.boundsMin = emitter.work.boundsMax = particle.position;
    emitter.work.grownParticleSize = particle.size;
    renderer.SetInUpdateList(true);

    const std::vector<std::uint8_t> image = RenderImage();
    // The finder and the pointer are reset right after the render, before the checks, so nothing
    // refers to the local emitter once the test returns.
    SetLegacyEmitterFinder(nullptr);
    s_PixelLegacyEmitter = nullptr;
    const int covered = ExpectCentredSquare(image);
    EXPECT_EQ(covered, 25) << ::testing::PrintToString(Errors());
}
} // namespace
