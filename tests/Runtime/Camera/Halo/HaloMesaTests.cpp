// Halos drawn for real on a headless Mesa context with the built-in
// "Hidden/Internal-Halo" shader and the built-in falloff texture.
#include "Runtime/Camera/Halo/HaloManager.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

namespace
{
constexpr int kSize = kPixelTestSize;

class HaloPixels : public ShaderPixelTest
{
protected:
    void TearDown() override
    {
        if (m_Camera != nullptr)
            DestroyObjectNow(m_Camera->GetGameObjectPtr());
        CleanupBuiltinTextures();
        ShaderPixelTest::TearDown();
    }

    // A camera at the origin looking along +Z, with its Transform.
    Camera& MakeCamera()
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        auto& transform = *static_cast<Orvix::Component*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        m_Camera = static_cast<Camera*>(Object::CreateByClassID(Camera::kClassID, kInstanceIDNone,
                                                                kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        AttachComponent(gameObject, *m_Camera);
        return *m_Camera;
    }

    Camera* m_Camera = nullptr;
};

int Red(const std::vector<std::uint8_t>& pixels, int x, int y)
{
    return pixels[(y * kSize + x) * 4];
}
} // namespace

TEST_F(HaloPixels, AHaloLightsItsSquareAndFadesToItsEdge)
{
    ASSERT_NE(m_Mesa, nullptr);
    GfxDeviceGLES& device = *m_Mesa;
    InitializeBuiltinTextures();
    Texture2D* falloff = GetHaloTexture();
    ASSERT_NE(falloff, nullptr);
    // The render settings bind it in the player; here the test does.
    GetGlobalShaderState().GetProperties()->SetTexture(
        Glintform::FastPropertyName{GetPropertyNameID("_HaloFalloff")}, falloff);
    Camera& camera = MakeCamera();

    HaloManager halos;
    const int handle = halos.AddHalo();
    // Radius 2 at depth 5: half the square is 0.69 of the half viewport.
    halos.UpdateHalo(handle, ColorRGBA32(255, 255, 255, 255), 1, Vector3f(0.0f, 0.0f, 5.0f), 2.0f);

    device.BeginFrame();
    device.SetViewport(GfxRectInt{0, 0, kSize, kSize});
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    device.SetViewMatrix(view);

    halos.RenderRenderable(camera, nullptr);
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetViewMatrix(), view, 0.0f)) << "view restored";

    std::vector<std::uint8_t> pixels(kSize * kSize * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    device.EndFrame();
    const int mid = kSize / 2;
    // Along the middle row from the centre to past the square's edge, which
    // lies 0.69 x 8 = 5.5 pixels out.
    const int centre = Red(pixels, mid, mid);
    const int halfway = Red(pixels, mid + 3, mid);
    const int edge = Red(pixels, mid + 5, mid);
    EXPECT_GT(centre, 240) << Console();
    EXPECT_GT(halfway, 120);
    EXPECT_LT(halfway, 200);
    EXPECT_LT(edge, 30);
    EXPECT_EQ(Red(pixels, mid + 6, mid), 0) << "outside the square";
    for (int k = 0; k < mid; ++k)
        EXPECT_EQ(Red(pixels, mid - 1 - k, mid), Red(pixels, mid + k, mid)) << "symmetric at " << k;
    EXPECT_EQ(Red(pixels, kSize - 1, mid), 0) << "outside the square";
    EXPECT_EQ(Red(pixels, 0, 0), 0);

    // Additive over black: blue as bright as red.
    EXPECT_NEAR(pixels[(mid * kSize + mid) * 4 + 2], centre, 1);
}
