/*
 * Drives the GL context functions through their handles: contexts are created, made current,
 * cleared to a colour, read back and destroyed, with 0 standing for no context. The fixture starts
 * the engine base before each test. Drawing tests first make a context current and then build a
 * GL, which looks up the entry points they call. The other tests cover sharing between contexts,
 * the display prepared ahead, and the refusal of stale handles, empty sizes and a window without a
 * display.
 */
#include "Platform/EAGL/GLContext.h"

#include "tests/Support/EngineStartup.h"

#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Entry points looked up at run time. decltype only borrows each signature from the header and
// does not evaluate the name, so these members need no linked GL library. The tests build it once
// a context is current.
struct GL
{
    decltype(&glClearColor) ClearColor = nullptr;
    decltype(&glClear) Clear = nullptr;
    decltype(&glReadPixels) ReadPixels = nullptr;
    decltype(&glGetString) GetString = nullptr;
    decltype(&glGenTextures) GenTextures = nullptr;
    decltype(&glIsTexture) IsTexture = nullptr;
    decltype(&glBindTexture) BindTexture = nullptr;
    decltype(&glDeleteTextures) DeleteTextures = nullptr;

    GL()
    {
        ClearColor = reinterpret_cast<decltype(ClearColor)>(GetGLProcAddress("glClearColor"));
        Clear = reinterpret_cast<decltype(Clear)>(GetGLProcAddress("glClear"));
        ReadPixels = reinterpret_cast<decltype(ReadPixels)>(GetGLProcAddress("glReadPixels"));
        GetString = reinterpret_cast<decltype(GetString)>(GetGLProcAddress("glGetString"));
        GenTextures = reinterpret_cast<decltype(GenTextures)>(GetGLProcAddress("glGenTextures"));
        IsTexture = reinterpret_cast<decltype(IsTexture)>(GetGLProcAddress("glIsTexture"));
        BindTexture = reinterpret_cast<decltype(BindTexture)>(GetGLProcAddress("glBindTexture"));
        DeleteTextures =
            reinterpret_cast<decltype(DeleteTextures)>(GetGLProcAddress("glDeleteTextures"));
    }
};

class GLContextTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};
} // namespace

TEST_F(GLContextTest, HeadlessES3ContextClearsAndReadsBackPixels)
{
    GLContextDesc desc;
    // Width and height differ so that swapping them would fail the size check.
    desc.width = 16;
    desc.height = 8;
    GLContextHandle context = CreateGLContext(desc);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(GetGLContextAPI(context), 3);
    EXPECT_STREQ(GetGLContextSurfaceName(context), "headless");
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetGLContextSurfaceSize(context, width, height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);

    ASSERT_TRUE(SetCurrentGLContext(context));
    EXPECT_EQ(GetCurrentGLContext(), context);
    GL gl;
    ASSERT_NE(gl.ReadPixels, nullptr);
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "OpenGL ES 3.2" passes, and text that merely contains the words later does not.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES 3", 0), 0u) << version;

    gl.ClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Four bytes a pixel make rows of 64 bytes, a multiple of GL's default pack alignment of 4, so
    // the rows follow each other without padding.
    std::uint8_t pixels[16 * 8 * 4] = {};
    gl.ReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 16 * 8; ++i)
    {
        ASSERT_EQ(pixels[i * 4 + 0], 255) << i;
        // 0.5 x 255 is 127.5, which may be stored as 127 or 128; the other channels are exactly 0
        // or 1 and have no rounding to allow for.
        ASSERT_NEAR(pixels[i * 4 + 1], 128, 1) << i;
        ASSERT_EQ(pixels[i * 4 + 2], 0) << i;
        ASSERT_EQ(pixels[i * 4 + 3], 255) << i;
    }
    EXPECT_TRUE(PresentGLContext(context));

    // Destroyed while still current, to check that no dead handle is left as the current one.
    DestroyGLContext(context);
    EXPECT_EQ(GetCurrentGLContext(), 0u);
}

// The display opened ahead on a helper thread serves the contexts made after
// it, each time it is prepared again, and asking twice opens it once.
TEST_F(GLContextTest, PreparedDisplayServesTheNextHeadlessContexts)
{
    GLContextDesc desc;
    desc.width = 4;
    desc.height = 4;
    // The second round starts after both contexts of the first are gone, so the display has to be
    // prepared and used afresh.
    for (int round = 0; round < 2; ++round)
    {
        PrepareHeadlessGLDisplay();
        PrepareHeadlessGLDisplay();
        const GLContextHandle context = CreateGLContext(desc);
        ASSERT_NE(context, 0u) << round;
        // Preparing while the display is open changes nothing.
        PrepareHeadlessGLDisplay();
        const GLContextHandle second = CreateGLContext(desc);
        ASSERT_NE(second, 0u) << round;
        // The first context is drawn to after this, which shows that destroying one context leaves
        // the display working for the other.
        DestroyGLContext(second);

        ASSERT_TRUE(SetCurrentGLContext(context));
        // Built again in each round, so the pointers are looked up with that round's context
        // current.
        GL gl;
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        std::uint8_t pixel[4] = {};
        gl.ReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0) << round;
        EXPECT_EQ(pixel[1], 255) << round;
        DestroyGLContext(context);
    }
    // Prepared and never taken: shut-down closes it.
    PrepareHeadlessGLDisplay();
}

TEST_F(GLContextTest, SharedContextSeesParentObjectsAndScopeRestoresCurrent)
{
    GLContextHandle parent = CreateGLContext(GLContextDesc{});
    ASSERT_NE(parent, 0u);
    GLContextDesc childDesc;
    childDesc.api = kGLContextAPIES2; // ignored: a shared context takes its parent's API
    GLContextHandle child = CreateGLContext(childDesc, parent);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetGLContextAPI(child), 3);

    ASSERT_TRUE(SetCurrentGLContext(parent));
    GL gl;
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    // glGenTextures only reserves a name; it becomes a texture once bound. Without this bind
    // glIsTexture would answer false in the child even with sharing at work.
    gl.BindTexture(GL_TEXTURE_2D, texture);
    {
        // The inner block ends the scope object's life, so its destructor has run before the
        // parent is checked as current again.
        ScopedGLContext scope(child);
        EXPECT_EQ(GetCurrentGLContext(), child);
        EXPECT_TRUE(gl.IsTexture(texture));
    }
    EXPECT_EQ(GetCurrentGLContext(), parent);
    // Deletes from the context that is current, which is the parent again after the scope.
    gl.DeleteTextures(1, &texture);

    DestroyGLContext(child);
    DestroyGLContext(parent);
}

// A destroyed handle is tried in each role: as the context to use, present, query or destroy, and
// as the parent of a new one. Each refusal has its own answer: false, API 0 or handle 0.
TEST_F(GLContextTest, StaleAndInvalidHandlesAreRefused)
{
    GLContextHandle context = CreateGLContext(GLContextDesc{});
    ASSERT_NE(context, 0u);
    DestroyGLContext(context);

    EXPECT_FALSE(IsGLContextValid(context));
    EXPECT_FALSE(SetCurrentGLContext(context));
    EXPECT_FALSE(PresentGLContext(context));
    EXPECT_EQ(GetGLContextAPI(context), 0);
    DestroyGLContext(context); // reported, not a double free
    EXPECT_EQ(CreateGLContext(GLContextDesc{}, context), 0u);

    GLContextDesc empty;
    // Only the width is zero and the height keeps its default, so one empty side is enough for a
    // refusal.
    empty.width = 0;
    EXPECT_EQ(CreateGLContext(empty), 0u);

    // A fresh context reusing the slot gets a new handle.
    GLContextHandle again = CreateGLContext(GLContextDesc{});
    ASSERT_NE(again, 0u);
    // If the old value came back, a stale copy of it would reach the new context.
    EXPECT_NE(again, context);
    DestroyGLContext(again);
}

TEST_F(GLContextTest, WindowWithoutDisplayIsRefusedWithReport)
{
    // With a display present the window could really be created, so the refusal can be tested only
    // without one.
    if (IsGLWindowAvailable())
        GTEST_SKIP() << "a display is present";
    GLContextDesc desc;
    desc.surface = kGLSurfaceWindow;
    EXPECT_EQ(CreateGLContext(desc), 0u);
}
