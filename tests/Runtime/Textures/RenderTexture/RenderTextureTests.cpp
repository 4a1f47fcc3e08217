/*
 * Checks what a RenderTexture does with its description and which calls it makes on the device.
 * Most tests describe a texture with Make, call Create, and then look at the surfaces and calls
 * the recording device kept. Capabilities, device settings and colour space have to be chosen
 * before the call that reads them, usually Create. Log captures compare whole message lists, so an
 * extra warning fails a test as surely as a missing one. The later tests bind, release, grab and
 * discard, and follow the active texture, the viewport and the memory total that these steps
 * share.
 */
#include "RenderTextureTestSupport.h"

#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"

namespace
{
constexpr const char* kTooLarge = "RenderTexture.Create failed: requested size is too large.";
constexpr const char* kCubeMessage =
    "RenderTexture.Create failed: cube maps must be power of two and width must match height";
constexpr const char* kDepthWarning =
    "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
    "Changing to a 16 bit depth buffer.";

// Builds a capability mask in which bit n stands for n samples: {1, 2, 4} gives 2 + 4 + 16 = 22.
std::uint32_t Samples(std::initializer_list<int> counts)
{
    std::uint32_t mask = 0;
    for (int count : counts)
        mask |= 1u << count;
    return mask;
}
} // namespace

TEST_F(RenderTextureTest, DescriptionsTheDeviceCannotTakeAreRefusedBeforeAnySurfaceIsMade)
{
    // Each row breaks one rule, and message is the only log line Create may write for it.
    struct Case
    {
        int width, height, dimension;
        const char* message;
    };
    // 256 by 128 is a power of two on both sides but not square; 300 by 300 is square but not a
    // power of two. 3000 is over the limit and, not being a power of two, is refused instead of
    // halved.
    const Case cases[] = {
        {0, 0, 2, "RenderTexture.Create failed: width & height must be larger than 0"},
        {256, 128, 4, kCubeMessage},
        {300, 300, 4, kCubeMessage},
        {3000, 3000, 2, kTooLarge},
    };
    RenderTextureTestCaps caps;
    // Low enough to refuse 3000, yet above the cube sizes, so those rows can only fail for their
    // shape.
    caps.maxSize = 2048;
    SetCaps(caps);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RenderTexture* texture = Make(c.width, c.height);
        texture->SetDimension(c.dimension);
        LogTypeCapture log;
        EXPECT_FALSE(texture->Create());
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(texture->IsCreated());
    }
    // Checked after the loop, so it covers all four refusals together.
    EXPECT_TRUE(m_Device.createdSurfaces.empty());
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 0);
}

// One halving takes 8192 to 4096, which the device accepts. The smaller size is written back to
// the texture, so its getters agree with the surface.
TEST_F(RenderTextureTest, PowerOfTwoSizesAboveTheMaximumAreHalvedSilently)
{
    RenderTexture* texture = Make(8192, 8192);
    LogTypeCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(texture->GetWidth(), 4096);
    EXPECT_EQ(texture->GetHeight(), 4096);
    EXPECT_EQ(Recorded(texture->GetColorSurface()).width, 4096);
}

// The sides stop separately: 1024 by 64 reaches 64 by 4 after four halvings, then only the width
// goes on, down to 4. Without that lower bound the loop would run to zero on a device that refuses
// everything.
TEST_F(RenderTextureTest, ADeviceRefusingEverySizeStopsTheHalvingAtFourByFour)
{
    m_Device.refuseEverySize = true;
    RenderTexture* texture = Make(1024, 64);
    LogTypeCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kTooLarge});
    // The reduced size stays in the description although Create failed.
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 4);
    EXPECT_TRUE(m_Device.createdSurfaces.empty());
}

// Every row asks for 8 samples, and Create falls back to the highest count the mask offers. A mask
// of 1, 2 and 4 gives 4, and a mask of 1 alone gives 1.
TEST_F(RenderTextureTest, SampleCountFollowsTheDeviceMasks)
{
    struct Case
    {
        std::uint32_t mask;
        int dimension;
        int expectedSamples;
    };
    const Case cases[] = {
        {Samples({1, 2, 4}), 2, 4},
        {Samples({1, 2}), 2, 2},
        {Samples({1}), 2, 1},
        {Samples({1, 2, 4, 8}), 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        RenderTextureTestCaps caps;
        caps.sampleMask = c.mask;
        SetCaps(caps);
        RenderTexture* texture = Make(64, 64);
        texture->SetDimension(c.dimension);
        texture->SetAntiAliasing(8);
        ASSERT_TRUE(texture->Create());
        const RecordedSurface& color = Recorded(texture->GetColorSurface());
        EXPECT_EQ(color.samples, c.expectedSamples);
        // Colour and depth are bound together, so both must have the same sample count.
        EXPECT_EQ(Recorded(texture->GetDepthSurface()).samples, c.expectedSamples);
        if (c.expectedSamples > 1)
        {
            // The texture samples the resolve surface; the multisampled one has no ID.
            ASSERT_NE(texture->GetResolvedColorSurface(), nullptr);
            const RecordedSurface& resolve = Recorded(texture->GetResolvedColorSurface());
            EXPECT_EQ(resolve.samples, 1);
            EXPECT_EQ(resolve.texture, texture->GetTextureID());
            EXPECT_NE(resolve.flags & kSurfaceResolveTarget, 0u);
            EXPECT_EQ(color.texture, 0);
            // Multisampled depth can't be sampled as a plain texture here, so no depth texture is
            // offered.
            EXPECT_FALSE(texture->IsDepthTexture());
        }
        else
        {
            EXPECT_EQ(texture->GetResolvedColorSurface(), nullptr);
            EXPECT_EQ(color.texture, texture->GetTextureID());
        }
    }
}

// When the device resolves by itself, the one colour surface has 4 samples and also carries the
// texture's ID, which the separate resolve surface would otherwise hold.
TEST_F(RenderTextureTest, AutomaticResolveNeedsNoResolveSurface)
{
    RenderTextureTestCaps caps;
    caps.autoResolve = true;
    SetCaps(caps);
    RenderTexture* texture = Make(64, 64);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(Recorded(texture->GetColorSurface()).samples, 4);
    EXPECT_EQ(Recorded(texture->GetColorSurface()).texture, texture->GetTextureID());
}

// A depth format needs depth bits only if the device renders into the depth surface itself.
// Otherwise depth is written to a colour surface, and having no depth buffer is valid.
TEST_F(RenderTextureTest, DepthTextureWithoutDepthBufferGetsSixteenBitsOnlyWhenRenderedNatively)
{
    for (bool native : {true, false})
    {
        SCOPED_TRACE(native);
        RenderTextureTestCaps caps;
        caps.nativeDepth = native;
        SetCaps(caps);
        RenderTexture* texture = Make(64, 64, kRTFormatDepth, kDepthFormatNone);
        LogTypeCapture log;
        ASSERT_TRUE(texture->Create());
        // Compared with native, so the check also fails if the warning appears in the case that
        // needs none.
        EXPECT_EQ(Contains(log.Messages(), kDepthWarning), native);
        // The 16 bit format is stored in the texture's description, not just used for the surface.
        EXPECT_EQ(texture->GetDepthFormat(), native ? kDepthFormat16 : kDepthFormatNone);
        const RecordedSurface& color = Recorded(texture->GetColorSurface());
        const RecordedSurface& depth = Recorded(texture->GetDepthSurface());
        if (native)
        {
            // The depth surface carries the texture; the colour one is a placeholder.
            EXPECT_EQ(depth.texture, texture->GetTextureID());
            EXPECT_EQ(color.texture, 0);
            EXPECT_NE(color.flags & kSurfaceCreateNeverUsed, 0u);
        }
        else
        {
            EXPECT_EQ(color.texture, texture->GetTextureID());
            EXPECT_EQ(depth.texture, 0);
            EXPECT_NE(depth.flags & kSurfaceCreateNeverUsed, 0u);
        }
    }
}

// The flags are compared for equality, so an unexpected extra bit fails as well as a missing one.
TEST_F(RenderTextureTest, SurfaceFlagsAndIDsFollowTheDescription)
{
    // The linear colour space, without which the SetSRGB call below would not be kept.
    s_ColorSpace = 1;
    RenderTexture* texture = Make(128, 128, kRTFormatShadowMap, kDepthFormat24);
    texture->SetDepthSurfaceFlag(true);
    ASSERT_TRUE(texture->Create());
    const RecordedSurface& depth = Recorded(texture->GetDepthSurface());
    EXPECT_EQ(depth.flags, std::uint32_t(kSurfaceDepthOption | kSurfaceCreateShadowmap));

    // Automatic mips without a mip chain; sRGB; a sampleable depth surface.
    RenderTexture* color = Make(64, 64);
    color->SetGenerateMips(true);
    color->SetSRGB(true);
    color->SetCreatedFromScript(true);
    ASSERT_TRUE(color->Create());
    const RecordedSurface& surface = Recorded(color->GetColorSurface());
    EXPECT_EQ(surface.flags, std::uint32_t(kSurfaceCreateAutoGenMips | kSurfaceCreateSRGB));
    EXPECT_TRUE(color->IsDepthTexture());
    EXPECT_EQ(Recorded(color->GetDepthSurface()).texture, color->GetDepthTextureID());
    // Both IDs lead back to the same object, so a lookup by the depth ID finds the owner as well.
    EXPECT_EQ(Texture::FindTextureByID(color->GetTextureID()), color);
    EXPECT_EQ(Texture::FindTextureByID(color->GetDepthTextureID()), color);
    EXPECT_EQ(color->GetStoredColorSpace(), 1);
    // Script textures get the hint on both surfaces; colour and depth are named.
    EXPECT_EQ(m_Device.CallsNamed("hint").size(), 2u);
    // Two textures with two surfaces each give 4 names, and only the second texture came from a
    // script, which gives the 2 hints. Both counts have to be taken before the next texture is
    // made.
    EXPECT_EQ(m_Device.CallsNamed("name").size(), 4u);

    // Automatic generation is on by default, so the flag appears although only the mip chain was
    // asked for.
    RenderTexture* mipmapped = Make(64, 64, kRTFormatColor8888, kDepthFormatNone);
    mipmapped->SetMipMap(true);
    ASSERT_TRUE(mipmapped->Create());
    EXPECT_EQ(Recorded(mipmapped->GetColorSurface()).flags,
              std::uint32_t(kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips));
    // The levels are 64, 32, 16, 8, 4, 2 and 1, which makes 7.
    EXPECT_EQ(mipmapped->GetStoredMipCount(), 7);
}

// The colour surface is made before the depth surface fails, so Create has to take it back: that
// is the single destroy call. No memory may stay counted for it.
TEST_F(RenderTextureTest, AFailedSurfaceLeavesNothingBehind)
{
    m_Device.failDepthSurfaces = true;
    RenderTexture* texture = Make(64, 64);
    LogTypeCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"RenderTexture.Create failed"});
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device.CallsNamed("destroy").size(), 1u);
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 0);
}

TEST_F(RenderTextureTest, MemoryIsAccountedInSixtyFourBits)
{
    // 65536 pixels take 4 bytes of colour and 4 of depth, since 24 bit depth is stored in 4 bytes:
    // 262144 + 262144.
    EXPECT_EQ(ComputeRenderTextureMemorySize(256, 256, 1, kRTFormatColor8888, kDepthFormat24, 2, false),
              524288);
    // A cube has six colour faces but one shared depth buffer: 6 * 262144 + 262144.
    EXPECT_EQ(ComputeRenderTextureMemorySize(256, 256, 1, kRTFormatColor8888, kDepthFormat24, 4, false),
              1835008);
    // Colour is counted for each of the 8 slices at 8 bytes a pixel, depth once at 2 bytes.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 8, kRTFormatColorHalf4, kDepthFormat16, 3, false),
              64 * 64 * 8 * 8 + 64 * 64 * 2);
    // A depth texture rendered natively has no colour bytes.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 1, kRTFormatDepth, kDepthFormat16, 2, false),
              64 * 64 * 2);
    // 4096 x 4096 float cube with mips: past 2^31 bytes before the samples.
    EXPECT_EQ(ComputeRenderTextureMemorySize(4096, 4096, 1, kRTFormatColorFloat4, kDepthFormat24, 4, true),
              2214592512LL);

    RenderTexture* texture = Make(256, 256);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    // The size for one sample is multiplied by the sample count, so 4 samples give 2097152 bytes.
    EXPECT_EQ(texture->GetRegisteredMemory(), 4 * 524288);
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 4 * 524288);
    RenderTexture* big = Make(4096, 4096, kRTFormatColorFloat4);
    big->SetDimension(4);
    big->SetMipMap(true);
    big->SetAntiAliasing(8);
    // The footprint comes from the description alone, so it is available for a texture that was
    // never created.
    EXPECT_EQ(big->GetMemoryFootprint(), 8u * 2214592512ULL);
    texture->Release();
    // The total returns to zero because only the released texture was ever added to it.
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 0);
}

// Each setter is tried twice on the same texture: once while created, when it must log and change
// nothing, and once after Release, when it must work silently.
TEST_F(RenderTextureTest, SettersRefuseChangesWhileCreatedAndAcceptThemAfterRelease)
{
    struct Case
    {
        const char* message;
        // Plain function pointers are enough, as the lambdas capture nothing and get the texture
        // passed in.
        void (*change)(RenderTexture&);
        bool (*changed)(const RenderTexture&);
    };
    // Each new value has to differ from what Make or the defaults set; otherwise changed would be
    // true even when the setter refused.
    const Case cases[] = {
        {"Setting width of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetWidth(32); }, [](const RenderTexture& t) { return t.GetWidth() == 32; }},
        {"Setting height of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetHeight(32); }, [](const RenderTexture& t) { return t.GetHeight() == 32; }},
        {"Setting anti-aliasing of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetAntiAliasing(2); },
         [](const RenderTexture& t) { return t.GetAntiAliasing() == 2; }},
        {"Setting depth format of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetDepthFormat(kDepthFormat16); },
         [](const RenderTexture& t) { return t.GetDepthFormat() == kDepthFormat16; }},
        {"Setting color format of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetColorFormat(kRTFormatColorHalf4); },
         [](const RenderTexture& t) { return t.GetColorFormat() == kRTFormatColorHalf4; }},
        {"Setting mipmap mode of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetMipMap(true); }, [](const RenderTexture& t) { return t.GetMipMap(); }},
        {"Setting mipmap generation of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetGenerateMips(false); },
         [](const RenderTexture& t) { return !t.GetGenerateMips(); }},
        {"Setting sRGB mode of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetSRGB(true); }, [](const RenderTexture& t) { return t.GetSRGB(); }},
        {"Setting dimension of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetDimension(4); },
         [](const RenderTexture& t) { return t.GetDimension() == 4; }},
    };
    // SetSRGB(true) is kept only in this colour space, so the sRGB row could not pass its second
    // half without it.
    s_ColorSpace = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A fresh texture for each row keeps an earlier change from affecting the next one.
        RenderTexture* texture = Make(64, 64, kRTFormatColor8888, kDepthFormatNone);
        ASSERT_TRUE(texture->Create());
        {
            LogTypeCapture log;
            c.change(*texture);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
            EXPECT_FALSE(c.changed(*texture));
        }
        texture->Release();
        // A new capture after Release, so the refusal logged above is not counted here.
        LogTypeCapture log;
        c.change(*texture);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(c.changed(*texture));
    }
}

TEST_F(RenderTextureTest, SettersValidateTheirValues)
{
    RenderTexture* texture = Make(64, 64);
    {
        // Four bad calls give four messages in call order; nothing is merged even though the first
        // two texts are equal.
        LogTypeCapture log;
        texture->SetAntiAliasing(3);
        texture->SetAntiAliasing(0);
        texture->SetDepthFormat(-1);
        texture->SetColorFormat(22);
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)",
                                            "Invalid antiAliasing value (must be 1, 2, 4 or 8)",
                                            "Invalid DepthBufferFormat!",
                                            "Invalid RenderTextureFormat!"}));
    }
    // A refused value leaves the earlier one in place: one sample by default, and the depth format
    // from Make.
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);

    // Default is stored as the device's format; DefaultHDR is kept and
    // resolved at each creation.
    m_Device.defaultRTFormat = kRTFormatColor565;
    m_Device.defaultHDRRTFormat = kRTFormatColorFloat4;
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatColor565);
    texture->SetColorFormat(kRTFormatDefaultHDR);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatDefaultHDR);
    ASSERT_TRUE(texture->Create());
    // The surface has the resolved format, while the description still said DefaultHDR just before
    // Create.
    EXPECT_EQ(Recorded(texture->GetColorSurface()).format, kRTFormatColorFloat4);

    // sRGB only under a linear colour space; manual mips with depth are forced on.
    RenderTexture* other = Make(64, 64);
    // SetUp left the colour space at 0, so the request is dropped.
    other->SetSRGB(true);
    EXPECT_FALSE(other->GetSRGB());
    other->SetMipMap(true);
    LogTypeCapture log;
    // Make gave this texture a 24 bit depth buffer and mipmapping is on, which is the combination
    // that manual generation is refused for.
    other->SetGenerateMips(false);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "Mipmapped RenderTextures with manual mip generation can't have depth buffer"});
    EXPECT_TRUE(other->GetGenerateMips());
}

// OnAfterLoad repairs values that may come straight from stored data. The wrap mode is written
// through GetSettings to place such a value before the call.
TEST_F(RenderTextureTest, LoadingSanitisesTheDescription)
{
    RenderTexture* texture = Make(100, 60);
    texture->GetSettings().m_WrapMode = 0;
    texture->OnAfterLoad(kAfterLoadDefault);
    // 100 and 60 are not powers of two, so repeat (0) is replaced by 1.
    EXPECT_EQ(texture->GetWrapMode(), 1);

    // The sides are powers of two, so here it is the shadow map format that changes the wrap mode
    // and turns mipmaps off.
    RenderTexture* shadow = Make(64, 64, kRTFormatShadowMap);
    shadow->GetSettings().m_WrapMode = 0;
    shadow->SetMipMap(true);
    shadow->OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(shadow->GetWrapMode(), 1);
    EXPECT_FALSE(shadow->GetMipMap());

    // The zero width is raised to 1, and the height drops from 8 to 1 because cube faces must be
    // square.
    RenderTexture* cube = Make(0, 8);
    cube->SetDimension(4);
    cube->SetAntiAliasing(8);
    cube->OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(cube->GetWidth(), 1);
    EXPECT_EQ(cube->GetHeight(), 1);
    // Power-of-two sides keep repeat.
    RenderTexture* square = Make(64, 64);
    square->GetSettings().m_WrapMode = 0;
    square->OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(square->GetWrapMode(), 0);
}

// A resolve copies the multisampled surface into the one that is sampled, so it is due when
// rendering to a target ends, not when it begins.
TEST_F(RenderTextureTest, BindingResolvesOnlyTheAntiAliasedTargetsItReplaces)
{
    RenderTexture* first = Make(64, 64);
    first->SetAntiAliasing(4);
    RenderTexture* second = Make(32, 16);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    // Surfaces are read from the texture at each bind, so the texture must have been created by
    // then.
    auto bind = [&](RenderTexture* texture, std::uint32_t setupFlags) {
        RenderTargetSetup setup;
        setup.color[0] = texture->GetColorSurface();
        setup.depth = texture->GetDepthSurface();
        setup.colorCount = 1;
        setup.flags = setupFlags;
        RenderTexture* const textures[1] = {texture};
        return RenderTexture::SetActive(setup, textures, 0);
    };
    ASSERT_TRUE(bind(first, 0));
    EXPECT_EQ(GetActiveRenderTexture(), first);
    // Binding the same texture again does not end its rendering, so no resolve follows.
    ASSERT_TRUE(bind(first, 0));
    EXPECT_TRUE(m_Device.CallsNamed("resolve").empty());
    // Flag 0x2 asks for the resolve even though the target stays the same.
    ASSERT_TRUE(bind(first, 0x2));
    EXPECT_EQ(m_Device.CallsNamed("resolve").size(), 1u);
    // Now the first texture is replaced, which brings the second resolve. The new texture has one
    // sample and will need none.
    ASSERT_TRUE(bind(second, 0));
    const std::vector<RecordedSurfaceCall> resolves = m_Device.CallsNamed("resolve");
    ASSERT_EQ(resolves.size(), 2u);
    EXPECT_EQ(resolves[1].surface, first->GetColorSurface());
    EXPECT_EQ(resolves[1].other, first->GetResolvedColorSurface());
    EXPECT_EQ(GetActiveRenderTexture(), second);
    EXPECT_EQ(m_Device.viewports.back(), (GfxRectInt{0, 0, 32, 16}));
    // Rendering into a texture inverts the projection; the back buffer test below checks the
    // opposite.
    EXPECT_TRUE(m_Device.GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, BindingTheBackBufferTakesTheRenderingCameraViewport)
{
    // A bare surface marked as default is enough, and no RenderTexture goes with it, hence the
    // null entry in the texture array.
    RenderSurfaceBase backBuffer;
    backBuffer.isDefault = 1;
    backBuffer.width = 1136;
    backBuffer.height = 640;
    RenderTargetSetup setup;
    setup.color[0] = &backBuffer;
    setup.colorCount = 1;
    RenderTexture* const none[1] = {nullptr};
    m_Cameras.hasCamera = true;
    m_Cameras.rendering = true;
    // Differs from the full 1136 by 640 surface, so the check can tell which of the two was used.
    m_Cameras.viewport = {10, 20, 300, 200};
    // Set beforehand, so that false afterwards can only come from SetActive.
    m_Device.SetInvertProjectionMatrix(true);
    ASSERT_TRUE(RenderTexture::SetActive(setup, none, 0));
    EXPECT_EQ(m_Device.viewports.back(), (GfxRectInt{10, 20, 300, 200}));
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);

    // Flag bit 0 leaves the viewport alone.
    const std::size_t viewportCount = m_Device.viewports.size();
    ASSERT_TRUE(RenderTexture::SetActive(setup, none, 1));
    EXPECT_EQ(m_Device.viewports.size(), viewportCount);
}

// The volume is never created and the setup has no surfaces: the dimension alone decides, before
// anything reaches the device.
TEST_F(RenderTextureTest, AVolumeTextureIsNeverBound)
{
    RenderTexture* volume = Make(16, 16);
    volume->SetDimension(3);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {volume};
    LogTypeCapture log;
    EXPECT_FALSE(RenderTexture::SetActive(setup, textures, 0));
    // The second call is refused as well but adds no message, so a bind repeated each frame would
    // not fill the log.
    EXPECT_FALSE(RenderTexture::SetActive(setup, textures, 0));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"3D RenderTexture cannot be set as active render target"});
    EXPECT_TRUE(m_Device.boundTargets.empty());
}

// The texture layer only clears the active texture. Moving to another framebuffer is left to the
// device, so the number of bindings must not change.
TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsAndForgetsItWithoutRebinding)
{
    RenderTexture* texture = Make(64, 64);
    ASSERT_TRUE(texture->Create());
    // Kept in locals, because the pointers are needed for comparison after Release has given the
    // surfaces up.
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderSurfaceBase* depth = texture->GetDepthSurface();
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {texture};
    ASSERT_TRUE(RenderTexture::SetActive(setup, textures, 0));
    const std::size_t bindings = m_Device.boundTargets.size();
    LogTypeCapture log;
    texture->Release();
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
    EXPECT_EQ(m_Device.boundTargets.size(), bindings);
    EXPECT_FALSE(texture->IsCreated());
    // Cameras are asked to drop each surface before it is destroyed.
    EXPECT_EQ(m_Cameras.releasedSurfaces, (std::vector<RenderSurfaceBase*>{color, depth}));
    EXPECT_EQ(m_Device.CallsNamed("destroy").size(), 2u);
    // Still described and registered: it can be made again.
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_TRUE(texture->Create());
}

// GrabPixels creates the texture if needed, so Create is not called first.
TEST_F(RenderTextureTest, GrabsAreClippedToTheTexture)
{
    RenderTexture* texture = Make(32, 32);
    const int changes = m_Device.GetFrameStats().GetCounters().renderTargetChanges;
    texture->GrabPixels(-10, -10, 50, 50);
    ASSERT_TRUE(texture->IsCreated());
    const std::vector<RecordedSurfaceCall> grabs = m_Device.CallsNamed("grab");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_EQ(grabs[0].surface, texture->GetColorSurface());
    EXPECT_EQ(grabs[0].other, texture->GetDepthSurface());
    // The request spans -10 to 40 on both axes, and clipping to the texture leaves 0 to 32.
    EXPECT_EQ((GfxRectInt{grabs[0].x, grabs[0].y, grabs[0].width, grabs[0].height}),
              (GfxRectInt{0, 0, 32, 32}));
    // One grab counts as one render target change in the frame statistics.
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().renderTargetChanges, changes + 1);

    // An anti-aliased texture grabs into its resolve surface.
    RenderTexture* antiAliased = Make(32, 32);
    antiAliased->SetAntiAliasing(2);
    antiAliased->GrabPixels(4, 4, 8, 8);
    // The resolve surface is the one that gets sampled, so grabbed pixels have to land there to be
    // seen.
    EXPECT_EQ(m_Device.CallsNamed("grab").back().surface, antiAliased->GetResolvedColorSurface());
}

TEST_F(RenderTextureTest, DiscardAndRestoreReachEverySurface)
{
    RenderTexture* texture = Make(32, 32);
    // Before Create there are no surfaces, so this does nothing, not even create them.
    texture->DiscardContents(true, true);
    EXPECT_TRUE(m_Device.CallsNamed("discard").empty());
    texture->SetAntiAliasing(2);
    ASSERT_TRUE(texture->Create());
    texture->DiscardContents(true, false);
    texture->DiscardContents(false, true);
    const std::vector<RecordedSurfaceCall> discards = m_Device.CallsNamed("discard");
    // The colour call reaches two surfaces, the multisampled one and its resolve surface; the
    // depth call reaches one.
    ASSERT_EQ(discards.size(), 3u);
    EXPECT_EQ(discards[0].surface, texture->GetColorSurface());
    EXPECT_EQ(discards[1].surface, texture->GetResolvedColorSurface());
    EXPECT_EQ(discards[2].surface, texture->GetDepthSurface());
    // Covers the same three surfaces, but with depth before the resolve surface.
    texture->MarkRestoreExpected();
    const std::vector<RecordedSurfaceCall> forgets = m_Device.CallsNamed("forget");
    ASSERT_EQ(forgets.size(), 3u);
    EXPECT_EQ(forgets[0].surface, texture->GetColorSurface());
    EXPECT_EQ(forgets[1].surface, texture->GetDepthSurface());
    EXPECT_EQ(forgets[2].surface, texture->GetResolvedColorSurface());
}

// The back buffer is bound first, so no texture is still a target when its surfaces are released.
TEST_F(RenderTextureTest, ReleaseAllBindsTheBackBufferAndReleasesEveryTexture)
{
    RenderTexture* a = Make(16, 16);
    RenderTexture* b = Make(32, 32);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    ASSERT_FALSE(m_Device.boundTargets.empty());
    // The test itself binds nothing, so the first recorded binding is the one made by ReleaseAll.
    EXPECT_EQ(m_Device.boundTargets.front().color[0], m_Device.GetBackBufferColorSurface());
    EXPECT_EQ(m_Device.GetRenderTextureMemory(), 0);
}

TEST_F(RenderTextureTest, FilteringFallsBackToPointForFormatsTheDeviceCannotFilter)
{
    m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    RenderTexture* half = Make(16, 16, kRTFormatColorHalf4);
    ASSERT_TRUE(half->Create());
    // 0 is point filtering; the last check of this test shows 1 as the value kept when the device
    // can filter.
    EXPECT_EQ(half->GetFilterMode(), 0);
    // A sampleable depth texture gets no anisotropy, on both its IDs.
    EXPECT_EQ(half->GetAnisoLevel(), 0);
    // The depth ID is the last to receive parameters, after the colour ID.
    EXPECT_EQ(m_Device.textureParams.back().texture, half->GetDepthTextureID());

    // Must be set before Create, which picks the filter mode. TearDown resets the capabilities.
    GetDeviceCaps().hasFloatFiltering = true;
    RenderTexture* full = Make(16, 16, kRTFormatColorFloat4);
    ASSERT_TRUE(full->Create());
    EXPECT_EQ(full->GetFilterMode(), 1);
}

// The size of the value is 1 / 8 = 0.125 from the height, and only the sign depends on the flip.
// No surfaces are needed for it.
TEST_F(RenderTextureTest, UVFlipSetsTheSignOfTheTexelHeight)
{
    RenderTexture* texture = Make(16, 8);
    texture->SetUVFlip(false);
    EXPECT_EQ(texture->GetTexelSizeY(), -0.125f);
    texture->SetUVFlip(true);
    EXPECT_EQ(texture->GetTexelSizeY(), 0.125f);
    RenderTextureTestCaps caps;
    // On a device without flipping the sign stays positive, even for the call that gave -0.125
    // above.
    caps.noFlip = true;
    SetCaps(caps);
    texture->SetUVFlip(false);
    EXPECT_EQ(texture->GetTexelSizeY(), 0.125f);
}

// One texture owns two IDs with different answers: the colour ID gives the colour format and the
// depth ID gives the depth format.
TEST_F(RenderTextureTest, TheDeviceLearnsTheFormatOfTheRenderTextureBehindAnID)
{
    RenderTexture* color = Make(16, 16, kRTFormatColorFloat4, kDepthFormat24);
    color->SetCreatedFromScript(true);
    ASSERT_TRUE(color->Create());
    ASSERT_TRUE(color->IsDepthTexture());
    // Starts at a value that is no format, so a query that succeeds without writing its result is
    // noticed.
    RenderTextureFormat format = -1;
    ASSERT_TRUE(QueryRenderTextureFormat(color->GetTextureID(), format));
    EXPECT_EQ(format, kRTFormatColorFloat4);
    ASSERT_TRUE(QueryRenderTextureFormat(color->GetDepthTextureID(), format));
    EXPECT_EQ(format, kRTFormatDepth);
    // IDs no render texture owns have no answer.
    EXPECT_FALSE(QueryRenderTextureFormat(color->GetTextureID() + 1000, format));
    EXPECT_FALSE(QueryRenderTextureFormat(0, format));
}
