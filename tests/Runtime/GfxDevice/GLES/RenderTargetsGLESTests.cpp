// Render surfaces, resolves, grabs, read-backs, framebuffer blits,
// renderbuffers and the blitter on the recording GL table.
#include "Runtime/GfxDevice/GLES/Internal/BlitterGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/Images/Image.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Runs the GLES device and its API layer against a GL table that records each call as text, then
// compares that text with the expected calls. A test scripts the driver's answers first, builds
// the device, overrides caps where needed, and clears the record so that only the step under test
// is left in it. Refusals are checked twice: the captured console or the return value shows the
// reason, and the record shows that the GL work did not happen. Surfaces are destroyed by the test
// that made them, after the device has been pointed back at the back buffer if they were its
// target.
class RenderTargetsGLESTest : public RecordingDeviceTest
{
protected:
    // Puts a fresh compiler state behind the accessor before the base class tears down, so shaders
    // scripted or recorded by one test do not carry over into the next.
    void TearDown() override
    {
        RecordedShaders() = FakeShaderCompiler();
        RecordingDeviceTest::TearDown();
    }
    // Grabs may build the blitter: shaders follow the scripted compiler.
    GfxDeviceGLES& MakeDevice()
    {
        // The qualified call is needed: this method hides the base one, and an unqualified call
        // would recurse without end. The shader entries go in afterwards because they are written
        // into the function table of the device just built.
        GfxDeviceGLES& device = RecordingDeviceTest::MakeDevice();
        InstallScriptedShaderEntries(device.GetApi().MutableFunctions());
        return device;
    }
    // Wraps a single colour surface, with an optional depth surface, as a render target setup.
    // Leaving depth out passes null.
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        return setup;
    }

    // Must stay declared before m_Console, which binds to its text: members are initialised in
    // declaration order. The capture lasts as long as the fixture, so a search of the console sees
    // every line captured since the test began.
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
};
} // namespace

TEST_F(RenderTargetsGLESTest, FramebufferBlitsPickFilterAndPassesFromScaleAndSamples)
{
    struct Case
    {
        int samples;
        bool blitScaled;
        int destinationSize;
        std::vector<std::string> blits;
    };
    // Filter and pass count follow from three inputs. Four samples going from 64 to 128 without
    // scaled blits take two passes, a same-size nearest resolve and then a linear stretch. With
    // scaled blits one pass does both, using the filter 0x90BB. Zero samples need no resolve, so
    // one linear pass is enough, and four samples at equal size need only the nearest resolve.
    const Case cases[] = {
        {4, false, 128,
         {Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, E(GL_NEAREST)),
          Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 128, 128, GL_COLOR_BUFFER_BIT, E(GL_LINEAR))}},
        {4, true, 128, {Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 128, 128, GL_COLOR_BUFFER_BIT, 0x90BB)}},
        {0, false, 128, {Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 128, 128, GL_COLOR_BUFFER_BIT, E(GL_LINEAR))}},
        {4, false, 64, {Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, E(GL_NEAREST))}},
    };
    for (const Case& c : cases)
    {
        // Scripted before the device is built, so the count is in place for whichever moment the
        // driver is asked for it.
        m_GL.driver.integers[GL_SAMPLES] = c.samples;
        GfxDeviceGLES& device = MakeDevice();
        // Set after MakeDevice so that this value, not one stored while the device was being
        // built, is in force for the blit.
        GetDeviceCaps().gles.hasBlitScaled = c.blitScaled;
        GLApiLayer& api = device.GetApi();
        // Framebuffer 5 is the source, 6 the destination and 7 the intermediate, which matters
        // only when two passes are needed. The loop never clears the record, so the exact
        // comparison below also relies on MakeDevice starting each case with no earlier blits in
        // it.
        api.BlitFramebuffer(5, 3, 6, 7, 0, 0, 64, 64, 0, 0, c.destinationSize, c.destinationSize, 0);
        EXPECT_EQ(m_GL.Filter("glBlitFramebuffer"), c.blits) << c.samples << c.blitScaled;
        if (c.blits.size() == 2)
        {
            // Source to intermediate, then intermediate to destination.
            const auto binds = m_GL.Filter("glBindFramebuffer");
            EXPECT_NE(std::find(binds.begin(), binds.end(), Call("glBindFramebuffer", E(GL_DRAW_FRAMEBUFFER), 7)),
                      binds.end());
            EXPECT_NE(std::find(binds.begin(), binds.end(), Call("glBindFramebuffer", E(GL_READ_FRAMEBUFFER), 7)),
                      binds.end());
        }
        // Both bindings are back as they were.
        EXPECT_EQ(api.GetBinding(0), 0u);
        // Bindings 0 and 1 are both expected to be zero again, even after the two-pass case, which
        // binds framebuffer 7 once for drawing and once for reading.
        EXPECT_EQ(api.GetBinding(1), 0u);
    }
    // Removes the scripted answer so that the last case's 4 samples do not outlive the loop.
    m_GL.driver.integers.erase(GL_SAMPLES);
}

TEST_F(RenderTargetsGLESTest, ReadBufferSelectorReadsTheBackBufferOfFramebufferZero)
{
    GfxDeviceGLES& device = MakeDevice();
    // The second argument selects the read buffer. Selector 3 on framebuffer 0 gives GL_BACK,
    // since the default framebuffer has no colour attachments; selector 4 on framebuffer 5 gives
    // attachment 1; selector 1 leaves the read buffer alone.
    device.GetApi().BlitFramebuffer(0, 3, 6, 0, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    device.GetApi().BlitFramebuffer(5, 4, 6, 0, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    device.GetApi().BlitFramebuffer(5, 1, 6, 0, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    const auto reads = m_GL.Filter("glReadBuffer");
    // Two selecting blits with one select and one restore each make 4 calls, and the blit with
    // selector 1 adds none. Selections therefore sit at indices 0 and 2, restores at 1 and 3.
    ASSERT_EQ(reads.size(), 4u); // each selected read buffer is restored after its blit
    EXPECT_EQ(reads[0], Call("glReadBuffer", E(GL_BACK)));
    EXPECT_EQ(reads[2], Call("glReadBuffer", E(GL_COLOR_ATTACHMENT1)));
}

TEST_F(RenderTargetsGLESTest, RenderbuffersAreMultisampledOnlyWhenAskedAndDeletedOnce)
{
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    GLuint multisampled = api.CreateRenderbuffer(4, GL_RGBA8, 16, 8);
    api.CreateRenderbuffer(1, GL_DEPTH24_STENCIL8, 16, 8);
    // The filter matches on partial text, so the shorter name also finds
    // glRenderbufferStorageMultisample. One list thus shows both that 4 samples take the
    // multisample call and that 1 sample takes the plain one.
    EXPECT_EQ(m_GL.Filter("glRenderbufferStorage"),
              (std::vector<std::string>{
                  Call("glRenderbufferStorageMultisample", E(GL_RENDERBUFFER), 4, E(GL_RGBA8), 16, 8),
                  Call("glRenderbufferStorage", E(GL_RENDERBUFFER), E(GL_DEPTH24_STENCIL8), 16, 8)}));
    m_GL.Clear();
    // Kept aside because DeleteRenderbuffer overwrites its argument with -1, and the expected
    // delete call still needs the real name.
    const GLuint name = multisampled;
    api.DeleteRenderbuffer(multisampled);
    EXPECT_EQ(multisampled, static_cast<GLuint>(-1));
    api.DeleteRenderbuffer(multisampled);
    GLuint none = 0;
    api.DeleteRenderbuffer(none);
    // Three deletes leave one pair of calls: the renderbuffer binding is reset before the name is
    // deleted, while the names -1 and 0 reach GL not at all.
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glBindRenderbuffer", E(GL_RENDERBUFFER), 0),
                                                    Call("glDeleteRenderbuffers", name)}));
}

TEST_F(RenderTargetsGLESTest, SurfacesTakeFormatCompareModeAndStorageFromTheirRequest)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* srgb = device.CreateRenderColorSurface(60, 16, 16, 1, 1, 2, kRTFormatARGB32, kSurfaceCreateSRGB);
    EXPECT_EQ(srgb->glFormat, GetDeviceCaps().gles.sRGBInternalFormat);
    EXPECT_EQ(srgb->samples, 1);

    // Depth-compare sampling: set for a single-sampled shadow map, not for a
    // multisampled one on a device without multisample textures.
    GetDeviceCaps().gles.hasMultisampleTextures = false;
    m_GL.Clear();
    RenderSurfaceBase* shadow = device.CreateRenderDepthSurface(61, 16, 16, 1, 2, 2, kSurfaceCreateShadowmap);
    EXPECT_EQ(m_GL.Count(Call("glTexParameteri", E(GL_TEXTURE_2D), E(GL_TEXTURE_COMPARE_MODE),
                              E(GL_COMPARE_REF_TO_TEXTURE))),
              1);
    m_GL.Clear();
    RenderSurfaceBase* multisampled = device.CreateRenderDepthSurface(62, 16, 16, 4, 2, 2, kSurfaceCreateShadowmap);
    EXPECT_EQ(multisampled->samples, 4);
    // Partial call text: 3553 is GL_TEXTURE_2D and 34892 is GL_TEXTURE_COMPARE_MODE. Leaving out
    // the last argument makes the check catch any compare mode, not just the one expected above.
    EXPECT_TRUE(m_GL.Filter("glTexParameteri(3553, 34892").empty()) << "no compare mode";

    // Without a texture the storage is a renderbuffer of the sample count.
    m_GL.Clear();
    // Texture ID 0 is what asks for a renderbuffer. The request is for 8 samples, and both the
    // surface and the storage call must show the clamped 4.
    RenderSurfaceBase* renderbuffer = device.CreateRenderColorSurface(0, 16, 16, 8, 1, 2, kRTFormatARGB32, 0);
    EXPECT_EQ(renderbuffer->samples, 4) << "clamped to the device's maximum";
    EXPECT_EQ(m_GL.Filter("glRenderbufferStorage"),
              std::vector<std::string>{Call("glRenderbufferStorageMultisample", E(GL_RENDERBUFFER), 4, E(GL_RGBA8), 16, 16)});

    // A placeholder gets no storage of its own.
    m_GL.Clear();
    RenderSurfaceBase* placeholder = device.CreateRenderDepthSurface(0, 16, 16, 1, 2, 2, kSurfaceCreateNeverUsed);
    EXPECT_TRUE(m_GL.calls.empty());
    EXPECT_TRUE(placeholder->IsPlaceholder());
    EXPECT_EQ(placeholder->renderbuffer, 0u);
    for (RenderSurfaceBase* surface : {srgb, shadow, multisampled, renderbuffer, placeholder})
        device.DestroyRenderSurface(surface);
}

TEST_F(RenderTargetsGLESTest, ResolvesRefuseNonColourAndMissingBuffersWithoutTouchingGL)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, 16, 16, 1, 2, 2, 0);
    RenderSurfaceBase* texture = device.CreateRenderColorSurface(63, 16, 16, 1, 1, 2, kRTFormatARGB32, 0);
    m_GL.Clear();
    // The source is checked for being a colour surface first; the next call passes that check with
    // a colour texture and is stopped by the missing buffers instead. The empty record afterwards
    // covers both refusals.
    device.ResolveColorSurface(depth, texture);
    EXPECT_NE(m_Console.find("RenderTexture: Resolving non-color surfaces."), std::string::npos);
    device.ResolveColorSurface(texture, texture);
    EXPECT_NE(m_Console.find("RenderTexture: Resolving NULL buffers."), std::string::npos);
    EXPECT_TRUE(m_GL.calls.empty());

    // A multisampled renderbuffer resolves into the texture's framebuffer.
    RenderSurfaceBase* multisampled = device.CreateRenderColorSurface(0, 16, 16, 4, 1, 2, kRTFormatARGB32, 0);
    device.SetRenderTargets(Setup(multisampled));
    m_GL.Clear();
    device.ResolveColorSurface(multisampled, texture);
    EXPECT_EQ(m_GL.Filter("glBlitFramebuffer"),
              std::vector<std::string>{
                  Call("glBlitFramebuffer", 0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, E(GL_NEAREST))});
    // Only the first call is the selection for the resolve; a later one may be the restore.
    EXPECT_EQ(m_GL.Filter("glReadBuffer").front(), Call("glReadBuffer", E(GL_COLOR_ATTACHMENT0)));
    // The device must stop using the multisampled surface as its target before that surface is
    // destroyed.
    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface()));
    for (RenderSurfaceBase* surface : {depth, texture, multisampled})
        device.DestroyRenderSurface(surface);
}

TEST_F(RenderTargetsGLESTest, GrabsResolveDirectlyOnlyForTheWholeSourceAndReportFormatsTheyCannotCopy)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* multisampled = device.CreateRenderColorSurface(0, 16, 16, 4, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* destination = device.CreateRenderColorSurface(64, 16, 16, 1, 1, 2, kRTFormatARGB32, 0);
    device.SetRenderTargets(Setup(multisampled));
    m_GL.Clear();
    // The 16 by 16 rectangle at the origin covers the whole source, so one blit can resolve
    // straight into the destination.
    device.GrabIntoRenderTexture(destination, nullptr, 0, 0, 16, 16);
    EXPECT_EQ(m_GL.Filter("glBlitFramebuffer").size(), 1u);
    EXPECT_TRUE(m_GL.Filter("glDeleteTextures").empty()) << "no temporary surface";

    // A smaller rectangle goes through a temporary resolve surface.
    m_GL.Clear();
    // An 8 by 8 rectangle at 4, 4 covers only part of the source. The full 16 by 16 is resolved
    // into a temporary first, and the one texture deletion shows that the temporary does not
    // outlive the grab.
    device.GrabIntoRenderTexture(destination, nullptr, 4, 4, 8, 8);
    EXPECT_EQ(m_GL.Filter("glDeleteTextures").size(), 1u);
    EXPECT_EQ(m_GL.Count(Call("glBlitFramebuffer", 0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, E(GL_NEAREST))), 1);

    device.SetRenderTargets(Setup(device.GetBackBufferColorSurface()));
    device.DestroyRenderSurface(multisampled);
    device.DestroyRenderSurface(destination);

    // An integer source into a float texture, without framebuffer blits.
    GfxDeviceGLES& plain = MakeDevice();
    // Without framebuffer blits the grab has to copy or read pixels, which is where the formats of
    // source and destination start to matter.
    GetDeviceCaps().gles.hasBlitFramebuffer = false;
    RenderSurfaceBase* integer = plain.CreateRenderColorSurface(65, 16, 16, 1, 1, 2, 17, 0);
    RenderSurfaceBase* half = plain.CreateRenderColorSurface(66, 16, 16, 1, 1, 2, kRTFormatARGBHalf, 0);
    plain.SetRenderTargets(Setup(integer));
    m_GL.Clear();
    plain.GrabIntoRenderTexture(half, nullptr, 0, 0, 16, 16);
    // The message carries the destination's GL internal format in decimal, hence the conversion of
    // GL_RGBA16F. Neither a texture copy nor a pixel read may follow it.
    EXPECT_NE(m_Console.find("Unsupported render texture format :" + std::to_string(GL_RGBA16F)), std::string::npos);
    EXPECT_TRUE(m_GL.Filter("glCopyTexSubImage2D").empty());
    EXPECT_TRUE(m_GL.Filter("glReadPixels").empty());
    plain.SetRenderTargets(Setup(plain.GetBackBufferColorSurface()));
    plain.DestroyRenderSurface(integer);
    plain.DestroyRenderSurface(half);
}

TEST_F(RenderTargetsGLESTest, ReadbacksRefuseRectanglesOutsideTheImageAndKeepThePitchOfNarrowRows)
{
    // The driver offers RGBA half floats as its read format, which matches the image below and
    // lets a full-width read skip conversion.
    m_GL.driver.integers[GL_IMPLEMENTATION_COLOR_READ_FORMAT] = GL_RGBA;
    m_GL.driver.integers[GL_IMPLEMENTATION_COLOR_READ_TYPE] = GL_HALF_FLOAT;
    GfxDeviceGLES& device = MakeDevice();
    Image image(8, 4, kTexFormatRGBAHalf);
    struct Refused
    {
        int x, y, width, height, destinationX, destinationY;
    };
    // The image is 8 by 4. In turn: width 9 is too wide; 1 + 8 and 5 + 4 both end at column 9;
    // width 0 is empty; column -1 is outside; rows 3 + 2 end at 5; and INT_MAX + 2 does not fit an
    // int, so the bounds check must not depend on that sum.
    for (const Refused& r : {Refused{0, 0, 9, 4, 0, 0}, Refused{0, 0, 8, 4, 1, 0}, Refused{0, 0, 4, 4, 5, 0},
                             Refused{0, 0, 0, 4, 0, 0}, Refused{0, 0, 4, 4, -1, 0}, Refused{0, 0, 4, 2, 0, 3},
                             Refused{0, 0, INT_MAX, 1, 2, 0}})
    {
        EXPECT_FALSE(device.ReadbackImage(image, r.x, r.y, r.width, r.height, r.destinationX, r.destinationY));
    }
    EXPECT_NE(m_Console.find("ReadbackImage: the rectangle does not fit the image"), std::string::npos);
    EXPECT_TRUE(m_GL.Filter("glReadPixels").empty());

    // The whole width reads straight into the image; a narrower rectangle
    // goes through a float buffer so rows keep the image's pitch.
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 8, 4, 0, 0));
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 4, 2, 2, 1));
    EXPECT_EQ(m_GL.Filter("glReadPixels"),
              (std::vector<std::string>{Call("glReadPixels", 0, 0, 8, 4, E(GL_RGBA), E(GL_HALF_FLOAT)),
                                        Call("glReadPixels", 0, 0, 4, 2, E(GL_RGBA), E(GL_FLOAT))}));

    // This format has no usable read path, so even a rectangle that fits exactly must return
    // false.
    Image unreadable(4, 4, kTexFormatAlpha16);
    EXPECT_FALSE(device.ReadbackImage(unreadable, 0, 0, 4, 4, 0, 0));
}

TEST_F(RenderTargetsGLESTest, ScreenshotsRefuseSizesThatAreNotPositiveOrOverflow)
{
    GfxDeviceGLES& device = MakeDevice();
    std::uint8_t pixel[4];
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 0, 1, pixel));
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 1, -1, pixel));
    // 65536 times 65536 is 2 to the 32nd pixels, which wraps to 0 in 32 bits. The buffer holds 4
    // bytes, so the refusal has to come before anything is written.
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 65536, 65536, pixel));
    EXPECT_TRUE(m_GL.Filter("glReadPixels").empty());
    // One RGBA pixel of unsigned bytes fills the 4-byte buffer exactly.
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_EQ(m_GL.Filter("glReadPixels"),
              std::vector<std::string>{Call("glReadPixels", 0, 0, 1, 1, E(GL_RGBA), E(GL_UNSIGNED_BYTE))});
}

TEST_F(RenderTargetsGLESTest, StereoTargetSelectsTheBackBufferOfTheEye)
{
    GfxDeviceGLES& device = MakeDevice();
    device.SetStereoTarget(1);
    device.SetStereoTarget(0);
    EXPECT_EQ(m_GL.Filter("glDrawBuffers"),
              (std::vector<std::string>{Call("glDrawBuffers", 1, 0x0403), Call("glDrawBuffers", 1, 0x0402)}));
    // The expectation follows the caps of the device, so it holds with or without half-float
    // render textures: the fall-back is format 0.
    EXPECT_EQ(device.GetDefaultHDRRTFormat(),
              GetDeviceCaps().renderTextureFormatSupported[kRTFormatARGBHalf] ? kRTFormatARGBHalf : 0);
}

TEST_F(RenderTargetsGLESTest, RegisteredTexturesKeepTheSurfacesIDOrGetANewOne)
{
    GfxDeviceGLES& device = MakeDevice();
    // With no surface to take an ID from, a new one is allotted and GL name 321 is recorded under
    // it.
    const TextureID fresh = RegisterSurfaceTexture(device, nullptr, 321, 2);
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(device.FindTextureRecord(fresh)->name, 321u);
    EXPECT_EQ(RegisterSurfaceTexture(device, nullptr, 0, 2), 0) << "no name, no ID";

    RenderSurfaceBase surface;
    surface.textureID = 77;
    // A surface that already has an ID keeps it: 77 comes back, and its record now holds name 322.
    EXPECT_EQ(RegisterSurfaceTexture(device, &surface, 322, 2), 77);
    EXPECT_EQ(device.FindTextureRecord(77)->name, 322u);
    // Both records were registered by this test, so it removes them itself.
    device.DeleteTexture(fresh);
    device.DeleteTexture(77);
}
