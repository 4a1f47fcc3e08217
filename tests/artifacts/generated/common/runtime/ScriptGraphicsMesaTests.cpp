// On a headless Mesa context, from script code: a GL.QUADS quad in
// LoadOrtho space drawn with the pass SetPass left covers its pixels;
// DrawMeshNow of a script-built mesh draws and leaves the device's view and
// world matrices as they were; Graphics.Blit with a material fills a render
// texture with the material's colour, read back through ReadPixels; and
// Material.SetBuffer stores the buffer's handle (0 for none).
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Vector3;
using MesaGL = OrvixEngine::GL;
using MesaGraphics = OrvixEngine::Graphics;

// Script-side drawing calls run against a real GL device, and the results are checked natively, as
// captured pixels, device matrices or property sheet entries. SetUp installs the device and the
// services, then builds one red material which every test uses. The two tests that draw to the
// back buffer go through BeginFrame, SetMaterialPass, the draw, CountRed and EndFrame, in that
// order, because the draw uses the pass applied before it and the capture comes while the frame is
// open. The blit test opens its own frame and reads from a render texture. The size below is the
// side, in pixels, of the viewport and of the render textures.
constexpr int kScriptMesaSize = 16;

class ScriptGraphicsMesa : public ScriptWorldTest
{
protected:
    // A skip here leaves m_Mesa null. GoogleTest still runs TearDown after a skipped SetUp, so
    // that null is how TearDown knows that none of the services were created.
    void SetUp() override
    {
        m_Mesa = CreateMesaDeviceForTests(kScriptMesaSize);
        if (m_Mesa == nullptr)
            GTEST_SKIP() << "no headless GL context";
        SetRealGfxDevice(m_Mesa);
        m_Mapper = CreateShaderServicesForTest();
        GlobalShaderState::Create();
        RenderTextureCameraServices cameras;
        cameras.setRenderTextureActive = &BindLikeTheCameras;
        SetRenderTextureCameraServices(cameras);

        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_Shader = shader->GetInstanceID();
        // Both windings and any depth: the draws here are about coverage.
        std::string text = ColoredShaderText();
        // The 7 is the length of "Pass { ", so only that opening is swapped and the rest of the
        // pass stays. If the shader text lacks it, find returns npos and replace throws.
        text.replace(text.find("Pass { "), 7, "Pass { Cull Off ZTest Always ");
        shader->SetScriptText(text, 0);
        m_Material = Orvix::Material::CreateMaterial(shader, 0);
        m_Made.push_back(m_Material->GetInstanceID());
        // Full red with no green or blue reads back as exactly 255, 0, 0, which lets the tests
        // compare for equality instead of within a tolerance.
        m_Material->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        // Done ahead of the null check, so the slots are cleared after a skip too, and before the
        // shader they refer to is destroyed.
        Orvix::GetImmediateDrawSlots() = Orvix::ImmediateDrawSlots();
        ScriptWorldTest::TearDown();
        if (m_Mesa == nullptr)
            return;
        // The active target is reset while the binding callback from SetUp is still installed; the
        // next line removes that callback.
        SetRenderTextureActive(nullptr, 0, -1, 0);
        SetRenderTextureCameraServices(RenderTextureCameraServices());
        DestroyObjectNow(FindObjectInInstanceIDMap(m_Shader));
        // The shader services without the other global managers: the
        // scripting manager stays for the rest of the program.
        DestroyObjectNow(m_Mapper);
        // The manager slot is emptied once the mapper is gone, so no later lookup can return the
        // destroyed object.
        SetGlobalManager(kManagerScriptMapper, nullptr);
        GetBuiltinResources().UnloadAllResources();
        Shader::CleanupShaderSystem();
        DestroyBuiltinResources();
        DestroyPersistentManager();
        DestroyFileSystem();
        DestroyMesaDeviceForTests();
    }

    // Material.SetPass as script code would make it: the pass applied and
    // the two immediate-drawing slots filled.
    void SetMaterialPass()
    {
        // A null result ends only this helper, since ASSERT_NE returns from the function it stands
        // in; the slots then keep their earlier values.
        const ChannelAssigns* channels = m_Material->SetPass(0, GetGlobalShaderState(), 0);
        ASSERT_NE(channels, nullptr) << m_Console.Text();
        Orvix::GetImmediateDrawSlots().shader = PPtr<Shader>(m_Material->GetShader());
        Orvix::GetImmediateDrawSlots().channels = channels;
    }

    void BeginFrame()
    {
        m_Mesa->BeginFrame();
        m_Mesa->SetViewport(GfxRectInt{0, 0, kScriptMesaSize, kScriptMesaSize});
        // The blue background has red 0 and blue 255, so a pixel the draw missed can't pass
        // CountRed's test.
        m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        Matrix4x4f identity;
        identity.SetIdentity();
        // With all three matrices identity, vertex positions are clip space coordinates unless a
        // test changes the matrices.
        m_Mesa->SetWorldMatrix(identity);
        m_Mesa->SetViewMatrix(identity);
        m_Mesa->SetProjectionMatrix(identity);
    }

    // Red pixels inside [x0, x1] x [y0, y1] of the back buffer, and outside it.
    int CountRed(int x0, int x1, int y0, int y1, int& outside)
    {
        std::vector<std::uint8_t> pixels(kScriptMesaSize * kScriptMesaSize * 4);
        EXPECT_TRUE(m_Mesa->CaptureScreenshot(0, 0, kScriptMesaSize, kScriptMesaSize, pixels.data()));
        int inside = 0;
        outside = 0;
        for (int y = 0; y < kScriptMesaSize; ++y)
            for (int x = 0; x < kScriptMesaSize; ++x)
            {
                // Four bytes per pixel, row by row: pixel (4, 4) starts at byte (4 * 16 + 4) * 4 =
                // 272.
                const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kScriptMesaSize + x) * 4)];
                // The match is exact and ignores alpha. A blended or off-colour pixel counts
                // neither as inside nor as outside, so it shows up as a low inside count.
                if (p[0] != 255 || p[1] != 0 || p[2] != 0)
                    continue;
                (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside) += 1;
            }
        return inside;
    }

    GfxDeviceGLES* m_Mesa = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    // Kept as an ID, not a pointer, and resolved through the instance map when TearDown destroys
    // the shader.
    InstanceID m_Shader = kInstanceIDNone;
    Orvix::Material* m_Material = nullptr;
    ConsoleCapture m_Console;
};

TEST_F(ScriptGraphicsMesa, AQuadInOrthoSpaceCoversItsPixels)
{
    BeginFrame();
    SetMaterialPass();
    MesaGL::PushMatrix();
    MesaGL::LoadOrtho();
    // Mode 7 is quads: the four vertices that follow make one quad.
    MesaGL::Begin(7);
    MesaGL::Vertex3(0.25f, 0.25f, 0.0f);
    MesaGL::Vertex3(0.75f, 0.25f, 0.0f);
    MesaGL::Vertex3(0.75f, 0.75f, 0.0f);
    MesaGL::Vertex3(0.25f, 0.75f, 0.0f);
    MesaGL::End();
    MesaGL::PopMatrix();
    int outside = 0;
    // 0.25 * 16 = 4 and 0.75 * 16 = 12, so the covered pixel centres run from 4.5 to 11.5: pixels
    // 4 to 11 on each axis, 8 * 8 = 64.
    EXPECT_EQ(CountRed(4, 11, 4, 11, outside), 64) << m_Console.Text();
    EXPECT_EQ(outside, 0);
    m_Mesa->EndFrame();
}

TEST_F(ScriptGraphicsMesa, DrawMeshNowDrawsAScriptMeshAndRestoresTheDevicesMatrices)
{
    auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
    auto* vertices = ScriptArrayNew<Vector3>(4);
    const Vector3 corners[4] = {{-0.5f, -0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0}, {-0.5f, 0, 0}};
    std::memcpy(vertices->Data(), corners, sizeof(corners));
    mesh->set_vertices(vertices);
    auto* triangles = ScriptArrayNew<std::int32_t>(6);
    // Two triangles share the diagonal from corner 0 to corner 2 and together fill the square.
    const std::int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(triangles->Data(), indices, sizeof(indices));
    mesh->set_triangles(triangles);

    BeginFrame();
    SetMaterialPass();
    Matrix4x4f world;
    world.SetIdentity();
    world[12] = 7.0f; // a marker the draw must put back
    m_Mesa->SetWorldMatrix(world);
    // Copied by value before the draw, so the later comparison is against the old matrix and not
    // the device's current one.
    const Matrix4x4f view = m_Mesa->GetViewMatrix();
    Matrix4x4 identity{};
    identity.e00 = identity.e11 = identity.e22 = identity.e33 = 1.0f;
    MesaGraphics::DrawMeshNow(mesh, identity);

    // Clip space -0.5 .. 0 on both axes: pixel centres 4 to 7.
    int outside = 0;
    // (-0.5 + 1) / 2 * 16 = 4 and (0 + 1) / 2 * 16 = 8, which gives 4 * 4 = 16 pixels.
    EXPECT_EQ(CountRed(4, 7, 4, 7, outside), 16) << m_Console.Text();
    EXPECT_EQ(outside, 0);
    for (int i = 0; i < 16; ++i)
    {
        // If the draw left its own identity matrix behind, element 12 would read 0 here instead of
        // 7.
        EXPECT_EQ(m_Mesa->GetWorldMatrix()[i], world[i]) << i;
        EXPECT_EQ(m_Mesa->GetViewMatrix()[i], view[i]) << i;
    }
    m_Mesa->EndFrame();
}

TEST_F(ScriptGraphicsMesa, BlitWithAMaterialFillsTheTargetWithItsColour)
{
    auto* source = Keep(ScriptNew<OrvixEngine::RenderTexture>(kScriptMesaSize, kScriptMesaSize, 0));
    auto* target = Keep(ScriptNew<OrvixEngine::RenderTexture>(kScriptMesaSize, kScriptMesaSize, 0));
    auto* material = Keep(WrapperOf<OrvixEngine::Material>(m_Material));
    m_Mesa->BeginFrame();
    OrvixEngine::RenderTexture::set_active(target);
    // The target starts blue, so a blit that draws nothing fails the red check. The source is
    // never filled: the expected colour comes from the material alone.
    m_Mesa->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    MesaGraphics::Blit(source, target, material);
    // Set again so that ReadPixels reads the target whatever Blit left active.
    OrvixEngine::RenderTexture::set_active(target);
    auto* copy = Keep(ScriptNew<OrvixEngine::Texture2D>(kScriptMesaSize, kScriptMesaSize));
    copy->ReadPixels(OrvixEngine::Rect{0.0f, 0.0f, kScriptMesaSize, kScriptMesaSize}, 0, 0);
    copy->Apply();
    m_Mesa->EndFrame();
    for (const auto& texel : {std::pair{1, 1}, std::pair{8, 8}, std::pair{14, 3}})
    {
        const Color pixel = copy->GetPixel(texel.first, texel.second);
        EXPECT_EQ(pixel.r, 1.0f) << texel.first << "," << texel.second << m_Console.Text();
        EXPECT_EQ(pixel.g, 0.0f);
        EXPECT_EQ(pixel.b, 0.0f);
    }
}

TEST_F(ScriptGraphicsMesa, SetBufferStoresTheBuffersHandleAndZeroForNone)
{
    auto* material = Keep(WrapperOf<OrvixEngine::Material>(m_Material));
    auto* buffer = ScriptNew<OrvixEngine::ComputeBuffer>(4, 4, OrvixEngine::ComputeBufferType::Default);
    const std::int32_t handle = static_cast<std::int32_t>(static_cast<ComputeBuffer*>(buffer->nativeBuffer)->GetBufferID());
    // A zero handle would look the same as no buffer and make the later checks meaningless.
    ASSERT_NE(handle, 0);
    const Glintform::FastPropertyName name{GetPropertyNameID("_Particles")};

    material->SetBuffer(ScriptStringNew("_Particles"), buffer);
    const Glintform::PropertySheet* sheet = m_Material->GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    const int offset = sheet->FindComputeBuffer(name);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(sheet->GetComputeBufferAt(offset), handle);

    material->SetBuffer(ScriptStringNew("_Particles"), nullptr);
    // Passing null must keep the property's entry and store 0 in it. The offset is looked up
    // afresh instead of reusing the one found before the second SetBuffer.
    EXPECT_EQ(sheet->GetComputeBufferAt(sheet->FindComputeBuffer(name)), 0);
    buffer->Release();
    // A destroyed material raises the empty null-reference error.
    Orvix::Material* gone = Orvix::Material::CreateMaterial(m_Material->GetShader(), 0);
    // The wrapper is made while the native material still exists, then outlives it, which is the
    // state the last check needs.
    auto* goneWrapper = WrapperOf<OrvixEngine::Material>(gone);
    DestroyObjectChecked(gone);
    EXPECT_EQ(Raised([&] { goneWrapper->SetBuffer(ScriptStringNew("_Particles"), nullptr); }),
              "System.NullReferenceException: ");
}
} // namespace
