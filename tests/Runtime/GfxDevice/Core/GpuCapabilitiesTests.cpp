/*
 * Covers three uses of DeviceCaps: the version check, which returns an empty string for an
 * acceptable GPU and a user message otherwise, the rendering path flags worked out from caps and
 * memory size, and the defaults of a fresh object. The tests build their own caps, so the global
 * ones are not involved.
 */
#include "Runtime/GfxDevice/Core/DeviceCaps.h"

#include <gtest/gtest.h>

namespace
{
// The fixed renderer name matters, because the expected messages quote it.
DeviceCaps MakeCaps(GLESLevel level, int major, int minor)
{
    DeviceCaps caps;
    caps.rendererString = "TestGPU";
    caps.gles.level = level;
    caps.gles.glMajorVersion = major;
    caps.gles.glMinorVersion = minor;
    return caps;
}
} // namespace

TEST(CheckGpuCapabilities, RefusesVersionsBelowTheLevelsNeed)
{
    struct Case
    {
        int renderer;
        GLESLevel level;
        int major;
        int minor;
        const char* expected;
    };
    // The level sets the minimum for the ES renderers 8 and 11, so 3.0 fails at level 3.1 but
    // passes at 3.0. Version 0.0 at level ES 3 gets its own wording. Renderer 17 needs 3.2
    // whatever the level, and renderers 16 and 4 pass even at 0.0.
    const Case cases[] = {
        {11, kGLES31, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports "
         "OpenGL 3.0"},
        {11, kGLES31AEP, 3, 1, ""},
        {11, kGLES30, 0, 0, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {11, kGLES30, 2, 0,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports "
         "OpenGL 2.0"},
        {11, kGLES30, 3, 0, ""},
        {8, kGLES20, 1, 9,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports "
         "OpenGL 1.9"},
        {8, kGLES20, 2, 0, ""},
        {17, kGLESLevelNone, 3, 1,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {16, kGLES20, 0, 0, ""},
        {4, kGLES30, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckGpuCapabilities(MakeCaps(c.level, c.major, c.minor), c.renderer), c.expected)
            << c.renderer << " level " << c.level;
}

TEST(InitRenderingPathCaps, NeedsMemoryUnlessUnknown)
{
    DeviceCaps caps;
    caps.shaderCapsLevel = 40;
    caps.supportsRenderTextures = true;
    caps.renderTextureFormatSupported[kRTFormatDepth] = true;
    caps.hasDepthStencilTextures = true;
    caps.hasPackedDepthStencilFormat = true;

    // The threshold is 450: 449 fails and 450 passes. A size of 0 means unknown and is not held
    // against the device.
    InitRenderingPathCaps(caps, 449);
    EXPECT_FALSE(caps.supportsRenderingPath2);
    InitRenderingPathCaps(caps, 0);
    EXPECT_TRUE(caps.supportsRenderingPath2);
    InitRenderingPathCaps(caps, 450);
    EXPECT_TRUE(caps.supportsRenderingPath2);
    EXPECT_FALSE(caps.supportsRenderingPath3);
    caps.hasPackedDepthStencilFormat = false;
    // Plenty of memory does not make up for a missing format, and the call overwrites the true
    // left by the previous one.
    InitRenderingPathCaps(caps, 1024);
    EXPECT_FALSE(caps.supportsRenderingPath2);
}

TEST(DeviceCaps, DefaultsBeforeAnyDevice)
{
    DeviceCaps caps;
    EXPECT_EQ(caps.shaderCapsLevel, 20);
    EXPECT_EQ(caps.maxRenderbufferSize, 128);
    EXPECT_TRUE(caps.textureFormatSupported[21]);
    EXPECT_FALSE(caps.textureFormatSupported[22]);
    // The two default formats count as supported from the start, while a concrete one such as
    // ARGB32 does not.
    EXPECT_TRUE(caps.renderTextureFormatSupported[kRTFormatDefault]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[kRTFormatDefaultHDR]);
    EXPECT_FALSE(caps.renderTextureFormatSupported[kRTFormatARGB32]);
    EXPECT_EQ(caps.gles.maxSamples, 1);
}
