// Binding a script's colour and depth buffers: screen buffers and missing
// textures bind the back buffer, pending surface actions are consumed once,
// and unusable render textures give the back buffer's surfaces without
// actions.
#include "tests/Runtime/Textures/RenderTexture/RenderTextureTestSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

namespace
{
// Pairs the texture's ID with its surface, the form in which a script hands over a buffer.
ScriptRenderBuffer ColorOf(RenderTexture& texture)
{
    return {texture.GetInstanceID(), texture.GetColorSurface()};
}
ScriptRenderBuffer DepthOf(RenderTexture& texture)
{
    return {texture.GetInstanceID(), texture.GetDepthSurface()};
}
} // namespace

TEST_F(RenderTextureTest, ScreenBuffersBindTheBackBufferAndTheirActionsAreDropped)
{
    RenderSurfaceBase screenColor, screenDepth;
    screenColor.loadAction = kSurfaceLoadDontCare;
    screenColor.storeAction = kSurfaceStoreDontCare;
    screenDepth.loadAction = kSurfaceLoadDontCare;
    // Instance ID 0 marks a screen buffer. Mip level 3 and face 2 are asked for on purpose: the
    // binding must come out with 0 and -1 instead.
    ASSERT_TRUE(SetRenderTargetFromBuffers({0, &screenColor}, {0, &screenDepth}, 3, 2));
    const RenderTargetSetup& bound = m_Device.boundTargets.back();
    EXPECT_EQ(bound.color[0], m_Device.GetBackBufferColorSurface());
    EXPECT_EQ(bound.mipLevel, 0);
    EXPECT_EQ(bound.cubemapFace, -1);
    EXPECT_EQ(bound.colorLoadActions[0], 0);
    // The actions are also cleared on the surfaces that were passed in, so they cannot turn up
    // again in a later binding.
    EXPECT_EQ(screenColor.loadAction, 0);
    EXPECT_EQ(screenColor.storeAction, 0);
    EXPECT_EQ(screenDepth.loadAction, 0);
}

TEST_F(RenderTextureTest, ARenderTexturesPendingActionsPassWithTheFirstBindingOnly)
{
    RenderTexture& texture = *Make(16, 16);
    ASSERT_TRUE(texture.Create());
    texture.GetColorSurface()->loadAction = kSurfaceLoadDontCare;
    texture.GetColorSurface()->storeAction = kSurfaceStoreDontCare;
    texture.GetDepthSurface()->storeAction = kSurfaceStoreDontCare;

    ASSERT_TRUE(SetRenderTargetFromBuffers(ColorOf(texture), DepthOf(texture), 1, 3));
    // Taken by value, since the list of bound targets grows with the second binding and a
    // reference into it could be left dangling.
    RenderTargetSetup first = m_Device.boundTargets.back();
    EXPECT_EQ(first.color[0], texture.GetColorSurface());
    EXPECT_EQ(first.depth, texture.GetDepthSurface());
    EXPECT_EQ(first.mipLevel, 1);
    EXPECT_EQ(first.cubemapFace, 3);
    EXPECT_EQ(first.colorLoadActions[0], kSurfaceLoadDontCare);
    EXPECT_EQ(first.colorStoreActions[0], kSurfaceStoreDontCare);
    EXPECT_EQ(first.depthStoreAction, kSurfaceStoreDontCare);
    EXPECT_EQ(m_Device.GetActiveRenderTexture(0), &texture);

    // What the device consumed is gone; the binding's actions reached it once.
    texture.GetColorSurface()->loadAction = 0;
    // Cleared by hand in the device's place. The second call then repeats the first one's
    // arguments, so any action it still carried would have to come from somewhere other than the
    // surfaces.
    texture.GetColorSurface()->storeAction = 0;
    texture.GetDepthSurface()->storeAction = 0;
    ASSERT_TRUE(SetRenderTargetFromBuffers(ColorOf(texture), DepthOf(texture), 1, 3));
    const RenderTargetSetup& second = m_Device.boundTargets.back();
    EXPECT_EQ(second.colorLoadActions[0], 0);
    EXPECT_EQ(second.colorStoreActions[0], 0);
    EXPECT_EQ(second.depthStoreAction, 0);
}

TEST_F(RenderTextureTest, UnusableRenderTexturesGiveTheBackBufferWithoutActions)
{
    RenderTexture& texture = *Make(16, 16);
    ASSERT_TRUE(texture.Create());
    auto* settings = static_cast<BuildSettings*>(
        Object::CreateByClassID(BuildSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    // The texture itself is created and valid; only this setting makes it unusable.
    settings->hasRenderTexture = false;
    SetGlobalManager(kManagerBuildSettings, settings);
    EXPECT_FALSE(AreRenderTexturesUsable());

    const ScriptRenderBuffer color = ColorOf(texture);
    // Only the low byte is the action: 0x102 & 0xFF = 2. The bit above it makes the check fail if
    // the value is passed on whole.
    const std::int32_t loads[1] = {0x102};
    const std::int32_t stores[1] = {1};
    const RenderTargetSetup binding =
        BuildRenderTargetBinding(1, &color, DepthOf(texture), 2, 4, loads, stores, 2, 1);
    EXPECT_EQ(binding.colorCount, 1);
    EXPECT_EQ(binding.color[0], m_Device.GetBackBufferColorSurface());
    EXPECT_EQ(binding.depth, m_Device.GetBackBufferDepthSurface());
    // Unlike the screen buffers bound in the first test, the mip level and face given here are
    // kept although the surfaces are the back buffer's.
    EXPECT_EQ(binding.mipLevel, 2);
    EXPECT_EQ(binding.cubemapFace, 4);
    // The load actions asked for, 0x102 for colour and 2 for depth, are both dropped.
    EXPECT_EQ(binding.colorLoadActions[0], 0);
    EXPECT_EQ(binding.depthLoadAction, 0);

    // The registered object is changed in place and the arguments stay the same, so the setting
    // alone accounts for the different result.
    settings->hasRenderTexture = true;
    const RenderTargetSetup usable = BuildRenderTargetBinding(1, &color, DepthOf(texture), 2, 4, loads, stores, 2, 1);
    EXPECT_EQ(usable.color[0], texture.GetColorSurface());
    EXPECT_EQ(usable.colorLoadActions[0], 2) << "the low byte";
    EXPECT_EQ(usable.depthStoreAction, 1);
    // Unregistered before it is destroyed, so the manager table never points to a dead object.
    SetGlobalManager(kManagerBuildSettings, nullptr);
    DestroyObjectNow(settings);
}

TEST_F(RenderTextureTest, ADestroyedOrReleasedTextureBindsTheBackBuffer)
{
    RenderTexture& texture = *Make(16, 16);
    ASSERT_TRUE(texture.Create());
    // The IDs are taken while the texture is still created. After the release only they are used,
    // with null surfaces, as from a script that kept its buffers too long.
    const ScriptRenderBuffer color = ColorOf(texture);
    const ScriptRenderBuffer depth = DepthOf(texture);
    texture.Release();
    ASSERT_TRUE(SetRenderTargetFromBuffers({color.renderTexture, nullptr}, {depth.renderTexture, nullptr}, 1, 1));
    EXPECT_EQ(m_Device.boundTargets.back().color[0], m_Device.GetBackBufferColorSurface());
    // Null shows that the device does not count the released texture as active, even though its ID
    // was passed in.
    EXPECT_EQ(m_Device.GetActiveRenderTexture(0), nullptr);
}
