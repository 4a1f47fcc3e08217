// Capability rules and translation tables over a fake driver.
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>

namespace
{
// Keeps only the pointer, so the string has to outlive the queries; the tests pass literals. Null
// means that no option is set.
const char* s_Option = nullptr;

// Starts from a default platform and fills in just the option query, so other hooks set earlier
// are dropped. A name matches on full equality, and with null the query answers false for every
// name.
void InstallOption(const char* option)
{
    s_Option = option;
    GfxDevicePlatform platform;
    platform.hasCommandLineOption = [](const char* name) {
        return s_Option != nullptr && std::string(name) == s_Option;
    };
    SetGfxDevicePlatform(platform);
}

std::string* s_Console = nullptr;
// Text beyond 4095 characters is cut off by vsnprintf. The null check lets the hook stay installed
// while no string is waiting for output.
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[4096];
    std::vsnprintf(line, sizeof(line), format, args);
    if (s_Console != nullptr)
        *s_Console += line;
    return false;
}

class DeviceCapsGLESTest : public RecordingDeviceTest
{
protected:
    // s_Console points at a string local to a test body, which is already destroyed here. The hook
    // and the pointer are therefore dropped before the base teardown runs, so nothing printed
    // there can reach it.
    void TearDown() override
    {
        InstallOption(nullptr);
        SetGfxDevicePlatform(GfxDevicePlatform());
        SetConsolePrintHook(nullptr);
        s_Console = nullptr;
        RecordingDeviceTest::TearDown();
    }
    const DeviceCaps& Caps() { return GetDeviceCaps(); }
};
} // namespace

TEST_F(DeviceCapsGLESTest, VersionStringGivesMajorDriverAndFullVersion)
{
    struct Case
    {
        const char* version;
        int major;
        const char* driver;
        const char* full;
    };
    // The driver part is whatever follows the version number, or "n/a" when nothing does. Extra
    // spaces are skipped for parsing but kept in the full string. Without the "OpenGL ES" prefix
    // the major version is 0, even for "4.6 Desktop", and the full string gains "OpenGL " in
    // front.
    const Case cases[] = {
        {"OpenGL ES 3.0 Fake Driver 7 build", 3, "Fake Driver 7 build", "OpenGL ES 3.0 Fake Driver 7 build"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"  OpenGL  ES  3.2   Mesa x", 3, "Mesa x", "  OpenGL  ES  3.2   Mesa x"},
        {"4.6 Desktop", 0, "n/a", "OpenGL 4.6 Desktop"},
    };
    for (const Case& c : cases)
    {
        DeviceCaps caps;
        caps.versionString = c.version;
        ParseGLVersionString(caps);
        EXPECT_EQ(caps.gles.versionMajorFromString, c.major) << c.version;
        EXPECT_EQ(caps.driverVersionString, c.driver) << c.version;
        EXPECT_EQ(caps.fullVersionString, c.full) << c.version;
    }
}

TEST_F(DeviceCapsGLESTest, VendorsLimitsAndLevelGuarantees)
{
    m_GL.driver.renderer = "ATI Radeon Fake";
    // Three limits chosen so that none may be taken over as reported: 16 attributes must come back
    // as 11, 64 texture units as 32, and 0 colour attachments as 1.
    m_GL.driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    m_GL.driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 64;
    m_GL.driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 0;
    MakeDevice();
    const DeviceCaps& caps = Caps();
    EXPECT_TRUE(caps.gles.isAMD);
    EXPECT_TRUE(caps.gles.isPowerVR) << "set whatever the renderer says";
    EXPECT_TRUE(caps.gles.clearOnLoad);
    EXPECT_EQ(caps.gles.maxVertexAttribs, 11);
    EXPECT_EQ(caps.maxTextureUnits, 32);
    EXPECT_EQ(caps.maxColorAttachments, 1);
    EXPECT_EQ(caps.shaderCapsLevel, 40);
    EXPECT_EQ(caps.gles.glMajorVersion, 3);
    EXPECT_TRUE(caps.hasInstancing);
    EXPECT_EQ(caps.gles.textureSwizzleMode, 2);
    EXPECT_FALSE(caps.textureFormatSupported[45]) << "ETC2 is refused on AMD renderers";
    EXPECT_EQ(std::string(caps.gles.rendererTags[0]), "gles3 ");
}

TEST_F(DeviceCapsGLESTest, ClampedDeviceKeepsLevelGuaranteesOnly)
{
    // Each extension here could switch on something the test expects to be off. Formats 41 and 45
    // are expected on all the same, because they come with the ES 3.0 level.
    m_GL.driver.extensions = {"GL_KHR_texture_compression_astc_ldr", "GL_OES_geometry_shader",
                              "GL_EXT_tessellation_shader", "GL_EXT_texture_compression_dxt1",
                              "GL_IMG_texture_compression_pvrtc"};
    // Has to precede MakeDevice, since the capabilities are worked out while the device is
    // created.
    InstallOption("force-clamped");
    MakeDevice(kGLES30);
    const DeviceCaps& caps = Caps();
    EXPECT_TRUE(caps.gles.forceClamped);
    EXPECT_FALSE(caps.textureFormatSupported[48]);
    EXPECT_FALSE(caps.gles.hasGeometryShaders);
    EXPECT_FALSE(caps.gles.hasTessellationShaders);
    EXPECT_TRUE(caps.textureFormatSupported[45]);
    EXPECT_TRUE(caps.textureFormatSupported[41]);
    EXPECT_FALSE(caps.textureFormatSupported[10]);
    EXPECT_FALSE(caps.textureFormatSupported[30]);

    // The control run: the same extensions without the option turn format 48, geometry shaders and
    // format 10 back on, so the refusals above came from the option and not from a list that went
    // unrecognised.
    InstallOption(nullptr);
    MakeDevice(kGLES30);
    EXPECT_TRUE(Caps().textureFormatSupported[48]);
    EXPECT_TRUE(Caps().gles.hasGeometryShaders);
    EXPECT_TRUE(Caps().textureFormatSupported[10]);
}

TEST_F(DeviceCapsGLESTest, NoExtensionsTakesTheAbsentValuesAndEmptyListIsReported)
{
    m_GL.driver.extensions = {"GL_EXT_texture_compression_dxt1", "GL_OES_draw_elements_base_vertex"};
    // The driver still lists both extensions, but the option makes the device act as if it had
    // none. Instancing survives because the ES 3.0 level brings it.
    InstallOption("no-extensions");
    std::string console;
    s_Console = &console;
    SetConsolePrintHook(CaptureConsole);
    MakeDevice(kGLES30);
    EXPECT_FALSE(Caps().textureFormatSupported[10]);
    EXPECT_FALSE(Caps().gles.hasDrawElementsBaseVertex);
    EXPECT_TRUE(Caps().hasInstancing);

    InstallOption(nullptr);
    // Now the list really is empty and the option is gone, which is the case that gets reported as
    // a failure.
    m_GL.driver.extensions.clear();
    // Drops the first device's output, which could otherwise satisfy the searches below.
    console.clear();
    MakeDevice(kGLES30);
    EXPECT_NE(console.find("glGetString(GL_EXTENSIONS) - failure\n"), std::string::npos) << console;
    EXPECT_NE(console.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n"), std::string::npos);
    EXPECT_NE(console.find("Renderer: FakeRenderer\n"), std::string::npos);
}

TEST_F(DeviceCapsGLESTest, ES2LevelReadsEverythingFromExtensions)
{
    m_GL.driver.version = "OpenGL ES 2.0 Fake";
    m_GL.driver.renderer = "Adreno 330";
    // The packed format is enough for a stencil in render targets. The depth texture extension
    // alone is not enough for depth-stencil textures on an Adreno renderer.
    m_GL.driver.extensions = {"GL_OES_packed_depth_stencil", "GL_OES_depth_texture"};
    MakeDevice(kGLES20);
    const DeviceCaps& caps = Caps();
    EXPECT_TRUE(caps.isGLES20);
    EXPECT_EQ(caps.gles.glMajorVersion, 2);
    EXPECT_EQ(caps.shaderCapsLevel, 30);
    EXPECT_FALSE(caps.hasInstancing);
    EXPECT_TRUE(caps.hasRenderTargetStencil);
    EXPECT_FALSE(caps.hasDepthStencilTextures) << "Adreno needs the depth cube-map extension";
    EXPECT_TRUE(caps.gles.invalidateOnLoad);
    EXPECT_TRUE(caps.gles.supportsHighpFragment);
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_EQ(caps.gles.bufferCopyMode, 1);
    EXPECT_EQ(std::string(caps.gles.rendererTags[0]), "gles ");
}

TEST_F(DeviceCapsGLESTest, TranslationTablesFollowLevelAndCapabilities)
{
    GLTranslationTables tables;
    DeviceCaps caps;
    caps.gles.level = kGLES20;
    // A device created by an earlier test may already have built the tables, and this build would
    // then copy those instead of following caps.
    ResetGLTranslationTablesForTests();
    BuildGLTranslationTables(tables, caps);
    EXPECT_EQ(tables.textureFormats[4].internalFormat, static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(tables.textureFormats[4].internalFormatSRGB, static_cast<GLenum>(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(tables.textureTargets[1], kGLInvalidEnum) << "no 3D textures";
    EXPECT_EQ(tables.textureFormats[1].format, static_cast<GLenum>(GL_ALPHA));

    // The first build in the process is what every later build copies.
    DeviceCaps es3;
    es3.gles.level = kGLES30;
    GLTranslationTables copied;
    BuildGLTranslationTables(copied, es3);
    // Still the unsized ES 2.0 format although es3 asks for ES 3.0, which shows that the copy
    // ignores the capabilities passed in. After the reset below the same entry becomes GL_RGBA8.
    EXPECT_EQ(copied.textureFormats[4].internalFormat, static_cast<GLenum>(GL_RGBA));

    ResetGLTranslationTablesForTests();
    // With swizzling, format 1 is stored as GL_R8 plus a swizzle, where the ES 2.0 build used
    // GL_ALPHA.
    es3.gles.textureSwizzleMode = 2;
    es3.has3DTextures = true;
    BuildGLTranslationTables(tables, es3);
    EXPECT_EQ(tables.textureFormats[4].internalFormat, static_cast<GLenum>(GL_RGBA8));
    EXPECT_EQ(tables.textureFormats[4].internalFormatSRGB, static_cast<GLenum>(GL_SRGB8_ALPHA8));
    EXPECT_EQ(tables.textureFormats[1].sizedInternalFormat, static_cast<GLenum>(GL_R8));
    EXPECT_EQ(tables.textureFormats[1].swizzle, 7u);
    EXPECT_EQ(tables.textureFormats[34].internalFormat, static_cast<GLenum>(GL_COMPRESSED_RGB8_ETC2));
    EXPECT_EQ(tables.textureTargets[1], static_cast<GLenum>(GL_TEXTURE_3D));
    EXPECT_EQ(tables.renderTextureFormats[10], 0u);
    EXPECT_EQ(tables.renderTextureFormats[21], 0u);
    EXPECT_EQ(tables.GetRenderTextureFormatFromGL(GL_RGBA16F), 2u);
    // The reverse lookup answers an unknown GL format with kGLInvalidEnum rather than 0, the value
    // that entries 10 and 21 hold in the forward table.
    EXPECT_EQ(tables.GetRenderTextureFormatFromGL(0x1234), kGLInvalidEnum);
    EXPECT_EQ(kGLBlendOperation[7], kGLInvalidEnum);
    EXPECT_EQ(GetShaderStageFromGLEnum(GL_FRAGMENT_SHADER), 4u);
    EXPECT_EQ(GetShaderStageFromGLEnum(GL_TEXTURE_2D), kGLInvalidEnum);
    // Leaves no tables behind, so the next device builds its own.
    ResetGLTranslationTablesForTests();
}

TEST_F(DeviceCapsGLESTest, RenderTextureProbesFollowFramebufferCompleteness)
{
    // The fake driver now calls every framebuffer incomplete. Formats 4 and 2 depend on that
    // answer and are refused, while format 0 is supported regardless.
    m_GL.driver.framebufferStatus = GL_FRAMEBUFFER_UNSUPPORTED;
    MakeDevice(kGLES30);
    EXPECT_TRUE(Caps().renderTextureFormatSupported[0]);
    EXPECT_FALSE(Caps().renderTextureFormatSupported[4]);
    EXPECT_FALSE(Caps().renderTextureFormatSupported[2]);
    EXPECT_TRUE(Caps().renderTextureFormatSupported[16]) << "follows the RG rule, not a probe";
    m_GL.driver.framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    // The probes run during creation, so the new status counts only for a device made after it was
    // set.
    MakeDevice(kGLES30);
    EXPECT_TRUE(Caps().renderTextureFormatSupported[4]);
    EXPECT_TRUE(Caps().renderTextureFormatSupported[19]);
    // Stays off even with a complete framebuffer; its entry in the render texture table is 0 as
    // well.
    EXPECT_FALSE(Caps().renderTextureFormatSupported[10]);
}
