// The cameras' way of binding a render texture, as render-texture code
// reaches it through its service table.
#include "Runtime/Camera/Camera/Camera.h"

#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "tests/Runtime/Textures/RenderTexture/RenderTextureTestSupport.h"

namespace
{
// Runs the shared render-texture tests against the cameras' real binding instead of a fake one.
// The flag is set in the constructor because gtest calls that before SetUp.
class CameraRenderTextureBinding : public RenderTextureTest
{
protected:
    CameraRenderTextureBinding() { m_UseFakeCameras = false; }
};

TEST_F(CameraRenderTextureBinding, BindsTheTextureMadeOnDemandThenTheBackBuffer)
{
    ASSERT_NE(GetRenderTextureCameraServices().setRenderTextureActive, nullptr);
    RenderTexture* texture = Make(256, 128);
    ASSERT_FALSE(texture->IsCreated());

    ASSERT_TRUE(SetRenderTextureActive(texture, 0, -1, 0));
    ASSERT_TRUE(texture->IsCreated());
    // This refers into the device's list of recorded binds, so it is read before the next bind
    // adds to that list; the back buffer check below asks for the last entry afresh.
    const RenderTargetSetup& bound = m_Device.boundTargets.back();
    EXPECT_EQ(bound.color[0], texture->GetColorSurface());
    EXPECT_EQ(bound.depth, texture->GetDepthSurface());
    EXPECT_EQ(bound.colorCount, 1);
    EXPECT_EQ(GetActiveRenderTexture(), texture);
    EXPECT_EQ(m_Device.viewports.back(), (GfxRectInt{0, 0, 256, 128}));

    ASSERT_TRUE(SetRenderTextureActive(nullptr, 0, -1, 0));
    EXPECT_EQ(m_Device.boundTargets.back().color[0], m_Device.GetBackBufferColorSurface());
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}

TEST_F(CameraRenderTextureBinding, TheLevelAndFaceReachTheDeviceOnlyWhereTheyApply)
{
    struct Case
    {
        bool mipMap;
        int level;
        int face;
        int boundLevel;
        int viewportWidth;
    };
    // Without mipmaps, level 2 is bound as level 0 at the full width of 256. With mipmaps it stays
    // 2 and the viewport shrinks to 256 >> 2 = 64. The face is expected to arrive as given, -1
    // included.
    const Case cases[] = {{false, 2, -1, 0, 256}, {true, 2, 3, 2, 64}, {true, 0, 0, 0, 256}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make(256, 256);
        texture->SetMipMap(c.mipMap);
        SCOPED_TRACE(testing::Message() << "mipmap " << c.mipMap << " level " << c.level);
        ASSERT_TRUE(SetRenderTextureActive(texture, c.level, c.face, 0));
        EXPECT_EQ(m_Device.boundTargets.back().mipLevel, c.boundLevel);
        EXPECT_EQ(m_Device.boundTargets.back().cubemapFace, c.face);
        EXPECT_EQ(m_Device.viewports.back().width, c.viewportWidth);
    }
}

TEST_F(CameraRenderTextureBinding, ADeviceWithoutRenderTexturesGetsTheBackBuffer)
{
    RenderTexture* texture = Make(64, 64);
    // The capability goes away after the texture object is made but before it is created. The bind
    // still reports success, yet it leaves the texture uncreated and no render texture active.
    GetDeviceCaps().supportsRenderTextures = false;
    ASSERT_TRUE(SetRenderTextureActive(texture, 0, -1, 0));
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device.boundTargets.back().color[0], m_Device.GetBackBufferColorSurface());
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}
} // namespace
