// Render passes on the recording GL table: one framebuffer per attachment
// set, lazy binding with load actions, store actions, destruction of
// surfaces in use, labels and automatic mipmaps.
#include "Runtime/GfxDevice/GLES/Internal/FramebufferCacheGLES.h"

#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

namespace
{
class FramebufferCacheGLESTest : public RecordingDeviceTest
{
protected:
    RenderSurfaceBase* Color(GfxDeviceGLES& device, TextureID id, int size = 32, std::uint32_t flags = 0)
    {
        return device.CreateRenderColorSurface(id, size, size, 1, 1, 2, kRTFormatARGB32, flags);
    }
    // A depth renderbuffer in the depth-stencil format.
    RenderSurfaceBase* Depth(GfxDeviceGLES& device, TextureID id = 0, int size = 32)
    {
        // With id 0 the surface is a renderbuffer. Another id makes it a texture, and its
        // renderbuffer name stays 0.
        return device.CreateRenderDepthSurface(id, size, size, 1, 2, 2, 0);
    }
    // A null colour gives a count of 0, and face -1 means no cube face. Tests with two colour
    // targets start from this setup and add the second one themselves.
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth, int mip = 0, int face = -1)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        return setup;
    }
    // Dereferences the record unchecked, so the texture must still exist. A test that needs the
    // name after destroying the surface has to read it beforehand.
    GLuint TextureName(GfxDeviceGLES& device, TextureID id) { return device.FindTextureRecord(id)->name; }

    // Must stay above m_Console: members are initialised in declaration order, and the reference
    // binds to this object's text.
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
};
} // namespace

TEST_F(FramebufferCacheGLESTest, SameTargetsTwiceCostNothingAndTheFirstDrawBindsOnce)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* color = Color(device, 40);
    RenderSurfaceBase* depth = Depth(device);
    // Compared as a difference later, because creating the device may already have counted
    // changes.
    const int changes = device.GetFrameStats().GetCounters().renderTargetChanges;
    m_GL.Clear();
    // Creates the framebuffer and attaches the surfaces, but leaves the draw binding to the first
    // BeforeDrawCall.
    device.SetRenderTargets(Setup(color, depth));
    const GLuint framebuffer = device.Framebuffers().GetPendingFramebuffer();
    EXPECT_EQ(m_GL.Filter("glGenFramebuffers"), std::vector<std::string>{Call("glGenFramebuffers", 1)});
    // The filter text matches both attach functions. The depth surface has a combined format, so
    // the same renderbuffer is attached twice, as depth and as stencil.
    EXPECT_EQ(m_GL.Filter("glFramebuffer"),
              (std::vector<std::string>{
                  Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_COLOR_ATTACHMENT0), E(GL_TEXTURE_2D),
                       TextureName(device, 40), 0),
                  Call("glFramebufferRenderbuffer", E(GL_FRAMEBUFFER), E(GL_DEPTH_ATTACHMENT), E(GL_RENDERBUFFER),
                       depth->renderbuffer),
                  Call("glFramebufferRenderbuffer", E(GL_FRAMEBUFFER), E(GL_STENCIL_ATTACHMENT), E(GL_RENDERBUFFER),
                       depth->renderbuffer)}));

    m_GL.Clear();
    device.SetRenderTargets(Setup(color, depth));
    // An identical setup is recognised before any GL call is made, and it does not count as
    // another target change.
    EXPECT_TRUE(m_GL.calls.empty());
    EXPECT_EQ(device.GetFrameStats().GetCounters().renderTargetChanges, changes + 1);

    // Two draws, one bind: the second finds the pass already begun.
    device.BeforeDrawCall();
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glBindFramebuffer"),
              std::vector<std::string>{Call("glBindFramebuffer", E(GL_DRAW_FRAMEBUFFER), framebuffer)});
    EXPECT_EQ(m_GL.Filter("glDrawBuffers"), std::vector<std::string>{Call("glDrawBuffers", 1, E(GL_COLOR_ATTACHMENT0))});
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 1);
    // Returns to the back buffer first, because destroying a surface that is still a target logs a
    // warning and forces a switch.
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    // DestroyRenderSurface takes the pointer by reference and clears it.
    EXPECT_EQ(color, nullptr);
}

TEST_F(FramebufferCacheGLESTest, MipLevelsAndCubeFacesGetFramebuffersOfTheirOwn)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* color = Color(device, 41, 32, kSurfaceCreateMipmap);
    FramebufferCacheGLES& cache = device.Framebuffers();
    // The cache may already hold framebuffers from creating the device, so the test looks at the
    // growth.
    const int before = cache.GetFramebufferCount();
    device.SetRenderTargets(Setup(color, nullptr, 0));
    device.SetRenderTargets(Setup(color, nullptr, 1));
    // The mip level is part of what tells framebuffers apart, so levels 0 and 1 of one texture
    // need two.
    EXPECT_EQ(cache.GetFramebufferCount(), before + 2);
    EXPECT_EQ(m_GL.Count(Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_COLOR_ATTACHMENT0), E(GL_TEXTURE_2D),
                              TextureName(device, 41), 1)),
              1);

    RenderSurfaceBase* cube = device.CreateRenderColorSurface(42, 16, 16, 1, 1, 4, kRTFormatARGB32, 0);
    m_GL.Clear();
    // The face is added to the enum of the first one: 3 gives GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3,
    // which is the negative Y face.
    device.SetRenderTargets(Setup(cube, nullptr, 0, 3));
    EXPECT_EQ(m_GL.Filter("glFramebufferTexture2D"),
              std::vector<std::string>{Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_COLOR_ATTACHMENT0),
                                            E(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3), TextureName(device, 42), 0)});

    // A device that cannot render into other levels warns and uses level 0.
    GetDeviceCaps().gles.canRenderToMipLevels = false;
    m_GL.Clear();
    // Level 0 was attached earlier, yet the request for level 2 still leads to a new attach call,
    // with the level replaced by 0.
    device.SetRenderTargets(Setup(color, nullptr, 2));
    EXPECT_NE(m_Console.find("Warning: Rendering to mipmap levels other than zero is not supported on this device"),
              std::string::npos);
    EXPECT_EQ(m_GL.Filter("glFramebufferTexture2D"),
              std::vector<std::string>{Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_COLOR_ATTACHMENT0),
                                            E(GL_TEXTURE_2D), TextureName(device, 41), 0)});
    device.DestroyRenderSurface(cube);
    device.DestroyRenderSurface(color);
}

TEST_F(FramebufferCacheGLESTest, LoadActionsClearOrInvalidateOnceAndAFullClearReplacesTheLoadClear)
{
    // The first three fields set up the pass; the last two are the numbers of GL calls expected
    // from it.
    struct Case
    {
        bool clearOnLoad;
        bool invalidateOnLoad;
        bool fullViewport;
        int clears;
        int invalidates;
    };
    const Case cases[] = {
        {true, false, true, 1, 0},  // the full clear replaces the load clear
        {true, false, false, 2, 0}, // a partial clear comes after the load clear
        {false, true, true, 1, 1},  // invalidated on load, then cleared
        {false, false, true, 1, 0}, // neither: contents are simply kept
    };
    for (const Case& c : cases)
    {
        GfxDeviceGLES& device = MakeDevice();
        // Set after MakeDevice, which fills in the capabilities from the driver and would
        // overwrite these values.
        GetDeviceCaps().gles.clearOnLoad = c.clearOnLoad;
        GetDeviceCaps().gles.invalidateOnLoad = c.invalidateOnLoad;
        RenderSurfaceBase* color = Color(device, 43);
        RenderSurfaceBase* depth = Depth(device);
        device.SetRenderTargets(Setup(color, depth));
        device.Framebuffers().SelectPass(FramebufferCacheGLES::kPassPending, true);
        // The surfaces are 32 by 32. A width of 16 covers the left half only, so the clear below
        // cannot stand in for the load clear of the whole target.
        device.SetViewport(GfxRectInt{0, 0, c.fullViewport ? 32 : 16, 32});
        m_GL.Clear();
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Must add nothing to the counts: the load actions were already spent when Clear began the
        // pass.
        device.BeforeDrawCall();
        // The opening parenthesis keeps glClearColor and similar calls out of the count.
        EXPECT_EQ(static_cast<int>(m_GL.Filter("glClear(").size()), c.clears) << c.clearOnLoad << c.fullViewport;
        // One call names three attachments: colour, depth and stencil.
        EXPECT_EQ(m_GL.Count(Call("glInvalidateFramebuffer", E(GL_FRAMEBUFFER), 3)), c.invalidates);
        // Back to 0 in each case, including the row where the device neither clears nor
        // invalidates. A value left here would apply again at the next bind.
        EXPECT_EQ(color->loadAction, 0);
        EXPECT_EQ(depth->loadAction, 0);
        device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
    }
}

TEST_F(FramebufferCacheGLESTest, EveryColourTargetsLoadActionIsSpentWhenThePassBegins)
{
    // A load action left on a later target would discard what the pass drew
    // into it when that target is bound again on its own.
    GfxDeviceGLES& device = MakeDevice();
    GetDeviceCaps().gles.clearOnLoad = false;
    GetDeviceCaps().gles.invalidateOnLoad = true;
    RenderSurfaceBase* first = Color(device, 43);
    RenderSurfaceBase* second = Color(device, 44);
    RenderTargetSetup both = Setup(first, nullptr);
    both.color[1] = second;
    both.colorCount = 2;
    // Both targets ask for their old contents to be dropped, so each one has an action to spend.
    first->loadAction = second->loadAction = kSurfaceLoadDontCare;
    device.SetRenderTargets(both);
    m_GL.Clear();
    device.BeforeDrawCall();
    // The 2 is the number of attachments in the single call: two colours and no depth.
    EXPECT_EQ(m_GL.Count(Call("glInvalidateFramebuffer", E(GL_FRAMEBUFFER), 2)), 1) << "both, once";
    EXPECT_EQ(first->loadAction, 0);
    EXPECT_EQ(second->loadAction, 0);

    // The second target alone is a different attachment set, so a new pass begins and would act on
    // a load action that was still pending.
    device.SetRenderTargets(Setup(second, nullptr));
    m_GL.Clear();
    device.BeforeDrawCall();
    EXPECT_TRUE(m_GL.Filter("glInvalidateFramebuffer").empty()) << "the second keeps what was drawn";
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.DestroyRenderSurface(first);
    device.DestroyRenderSurface(second);
}

TEST_F(FramebufferCacheGLESTest, DestroyingThePendingTargetWarnsAndTheNextDrawGoesToTheDefaultFramebuffer)
{
    GfxDeviceGLES& device = MakeDevice();
    FramebufferCacheGLES& cache = device.Framebuffers();
    RenderSurfaceBase* color = Color(device, 44);
    device.SetRenderTargets(Setup(color, nullptr));
    // Both names are read now, since the surface and its texture record are gone after the
    // destruction.
    const GLuint framebuffer = cache.GetPendingFramebuffer();
    const GLuint texture = TextureName(device, 44);
    m_GL.Clear();
    device.DestroyRenderSurface(color);
    EXPECT_NE(m_Console.find("RenderTexture warning: Destroying active render texture. Switching to main context."),
              std::string::npos);
    // The framebuffer goes together with the texture attached to it. Kept in the cache, it would
    // refer to a deleted texture.
    EXPECT_EQ(m_GL.Count(Call("glDeleteFramebuffers", framebuffer)), 1);
    EXPECT_EQ(m_GL.Count(Call("glDeleteTextures", texture)), 1);
    EXPECT_EQ(device.FindTextureRecord(44), nullptr);
    device.BeforeDrawCall();
    // Name 0 is the default framebuffer. This target was set but never drawn to, so the test looks
    // at the binding after the next draw.
    EXPECT_EQ(cache.GetCurrentFramebuffer(), 0u);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());

    // A target in use is left at once: the default framebuffer is bound.
    RenderSurfaceBase* drawn = Color(device, 45);
    device.SetRenderTargets(Setup(drawn, nullptr));
    device.BeforeDrawCall();
    m_GL.Clear();
    device.DestroyRenderSurface(drawn);
    // No BeforeDrawCall comes in between: the destruction does the binding itself. Only the last
    // bind is compared, so others may come before it.
    EXPECT_EQ(m_GL.Filter("glBindFramebuffer").back(), Call("glBindFramebuffer", E(GL_DRAW_FRAMEBUFFER), 0));
    EXPECT_EQ(cache.GetCurrentFramebuffer(), 0u);
}

TEST_F(FramebufferCacheGLESTest, DepthStencilTexturesGetAStencilAttachmentOnlyWhereTheDeviceHasThem)
{
    for (bool depthStencilTextures : {false, true})
    {
        GfxDeviceGLES& device = MakeDevice();
        GetDeviceCaps().hasDepthStencilTextures = depthStencilTextures;
        RenderSurfaceBase* color = Color(device, 46);
        RenderSurfaceBase* depth = Depth(device, 47);
        // The format has stencil bits in both runs; what differs is whether the device may attach
        // them from a texture.
        EXPECT_EQ(depth->glFormat, static_cast<std::uint32_t>(GL_DEPTH24_STENCIL8));
        EXPECT_EQ(depth->renderbuffer, 0u);
        const long long texture = TextureName(device, 47);
        m_GL.Clear();
        device.SetRenderTargets(Setup(color, depth));
        // Without the capability the stencil point is set to renderbuffer 0, which leaves it
        // explicitly empty, while the depth half of the texture is still attached.
        const std::string stencil =
            depthStencilTextures
                ? Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_STENCIL_ATTACHMENT), E(GL_TEXTURE_2D), texture, 0)
                : Call("glFramebufferRenderbuffer", E(GL_FRAMEBUFFER), E(GL_STENCIL_ATTACHMENT), E(GL_RENDERBUFFER), 0);
        const auto calls = m_GL.Filter("glFramebuffer");
        // Stops the test on a wrong count, because the lines below index into the list. Entry 0 is
        // the colour attachment.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1],
                  Call("glFramebufferTexture2D", E(GL_FRAMEBUFFER), E(GL_DEPTH_ATTACHMENT), E(GL_TEXTURE_2D), texture, 0));
        EXPECT_EQ(calls[2], stencil);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
    }
}

TEST_F(FramebufferCacheGLESTest, DiscardedSurfacesAreInvalidatedWhenThePassIsLeft)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* color = Color(device, 48);
    RenderSurfaceBase* depth = Depth(device);
    device.SetRenderTargets(Setup(color, depth));
    device.BeforeDrawCall();
    // Discarding marks the surfaces: the store action takes effect when the pass ends, and the
    // load action is there for the next time the surface is bound.
    device.DiscardContents(color);
    device.DiscardContents(depth);
    EXPECT_EQ(color->storeAction, 1);
    EXPECT_EQ(color->loadAction, 2);
    m_GL.Clear();
    // Leaving the pass is enough to invalidate; no further draw is needed. The single call covers
    // colour, depth and stencil.
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    EXPECT_EQ(m_GL.Filter("glInvalidateFramebuffer"),
              std::vector<std::string>{Call("glInvalidateFramebuffer", E(GL_FRAMEBUFFER), 3)});
    // Store actions are used up like load actions, so a later pass on these surfaces does not
    // discard again unless asked to.
    EXPECT_EQ(color->storeAction, 0);
    EXPECT_EQ(depth->storeAction, 0);

    // A surface outside the pending pass keeps its contents at the end of its pass.
    RenderSurfaceBase* other = Color(device, 49);
    device.DiscardContents(other);
    EXPECT_EQ(other->storeAction, 0);
    device.DestroyRenderSurface(other);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

TEST_F(FramebufferCacheGLESTest, ViewportAndScissorReachGLOnlyWhenTheyChange)
{
    GfxDeviceGLES& device = MakeDevice();
    // Gets the setup of the first pass out of the way, so that after the Clear the record holds
    // just what the setters send.
    device.BeforeDrawCall();
    m_GL.Clear();
    device.SetViewport(GfxRectInt{0, 0, 20, 20});
    // The repeated rectangle equals the one already applied and is dropped; the scissor pair works
    // the same way.
    device.SetViewport(GfxRectInt{0, 0, 20, 20});
    device.SetScissorRect(GfxRectInt{1, 1, 5, 5});
    device.SetScissorRect(GfxRectInt{1, 1, 5, 5});
    EXPECT_EQ(m_GL.Filter("glViewport"), std::vector<std::string>{Call("glViewport", 0, 0, 20, 20)});
    EXPECT_EQ(m_GL.Filter("glScissor"), std::vector<std::string>{Call("glScissor", 1, 1, 5, 5)});
    // Once the applied rectangles are forgotten there is nothing to compare with, so the next draw
    // sends the viewport again although its value is still 0, 0, 20, 20.
    device.Framebuffers().ForgetAppliedRectangles();
    device.Framebuffers().Invalidate();
    m_GL.Clear();
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glViewport"), std::vector<std::string>{Call("glViewport", 0, 0, 20, 20)});
}

TEST_F(FramebufferCacheGLESTest, AutomaticMipmapsAreRegeneratedWhenThePassIsLeft)
{
    GfxDeviceGLES& device = MakeDevice();
    // Both flags are set: one gives the texture its mip levels, the other asks for them to be
    // refilled from level 0.
    RenderSurfaceBase* color = Color(device, 50, 32, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    device.SetRenderTargets(Setup(color, nullptr));
    device.BeforeDrawCall();
    m_GL.Clear();
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    // Beginning the back buffer's pass must not generate the mipmaps a second time; the expected
    // list has exactly one call.
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glGenerateMipmap"), std::vector<std::string>{Call("glGenerateMipmap", E(GL_TEXTURE_2D))});
    device.DestroyRenderSurface(color);
}

TEST_F(FramebufferCacheGLESTest, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    // Has to be listed before MakeDevice, which reads the extensions while it creates the device.
    m_GL.driver.extensions = {"GL_EXT_debug_label"};
    ClearRecordedLabels();
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* first = Color(device, 51);
    RenderSurfaceBase* second = Color(device, 52);
    device.SetTextureName(51, "Bloom");
    device.SetTextureName(52, "Bloom");
    RenderTargetSetup both = Setup(first, nullptr);
    both.color[1] = second;
    both.colorCount = 2;
    m_GL.Clear();
    device.SetRenderTargets(both);
    const GLuint framebuffer = device.Framebuffers().GetPendingFramebuffer();
    // The 0 is the length argument, which in this extension means a null-terminated label. The
    // recorder appends the text itself.
    EXPECT_EQ(m_GL.Filter("glLabelObjectEXT"),
              std::vector<std::string>{Call("glLabelObjectEXT", E(GL_FRAMEBUFFER), framebuffer, 0) + " Bloom"});

    device.SetTextureName(52, "Other");
    // The order of the colour targets is swapped to get a new framebuffer. The earlier setup would
    // be found in the cache, and the missing label call would prove nothing about differing names.
    RenderTargetSetup swapped = Setup(second, nullptr);
    swapped.color[1] = first;
    swapped.colorCount = 2;
    m_GL.Clear();
    device.SetRenderTargets(swapped);
    EXPECT_TRUE(m_GL.Filter("glLabelObjectEXT").empty());
    ClearRecordedLabels();
    // The two surfaces are still the current targets and have to be left before they are
    // destroyed.
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.DestroyRenderSurface(first);
    device.DestroyRenderSurface(second);
}

TEST(AttachmentSetupOrder, OrdersByCountColoursDepthMipAndFaceAndIgnoresLoadActions)
{
    // Both surfaces sit in one array, so their addresses have a defined order: &surfaces[1] is
    // greater than &surfaces[0].
    RenderSurfaceBase surfaces[2];
    AttachmentSetup base;
    InitAttachmentSetup(base, &surfaces[0], nullptr);
    // Face 0 is a real face and must differ from "no face", which is why the row that sets it to 0
    // expects a greater setup.
    EXPECT_EQ(base.cubeFace, -1);
    struct Case
    {
        void (*change)(AttachmentSetup&, RenderSurfaceBase*);
        bool greater;
    };
    // Each row changes the base setup and says whether the result sorts after it. In the last row
    // the first colour becomes null, but the count of 2 against 1 has already decided.
    const Case cases[] = {
        {[](AttachmentSetup& s, RenderSurfaceBase* all) { s.colors[0] = &all[1]; }, true},
        {[](AttachmentSetup& s, RenderSurfaceBase* all) { s.depth = &all[1]; }, true},
        {[](AttachmentSetup& s, RenderSurfaceBase*) { s.mipLevel = 1; }, true},
        {[](AttachmentSetup& s, RenderSurfaceBase*) { s.cubeFace = 0; }, true},
        {[](AttachmentSetup& s, RenderSurfaceBase*) { s.colorCount = 0; s.colors[0] = nullptr; }, false},
        // The colour count decides before anything after it.
        {[](AttachmentSetup& s, RenderSurfaceBase* all) { s.colorCount = 2; s.colors[0] = nullptr; s.colors[1] = &all[0]; }, true},
    };
    const AttachmentSetupLess less;
    for (const Case& c : cases)
    {
        // A fresh copy for each row, so that changes do not add up.
        AttachmentSetup changed = base;
        c.change(changed, surfaces);
        EXPECT_EQ(less(base, changed), c.greater);
        // Checked in both directions: if neither setup were less, an ordered container would treat
        // the two as the same key.
        EXPECT_EQ(less(changed, base), !c.greater);
    }
    AttachmentSetup loading = base;
    loading.colorLoadAction = 2;
    loading.depthLoadAction = 2;
    // Neither is less than the other, so setups that differ only in load actions are equivalent
    // and can share one framebuffer.
    EXPECT_FALSE(less(base, loading));
    EXPECT_FALSE(less(loading, base));
}
