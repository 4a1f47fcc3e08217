// What the GPU and driver can do, decided once when the GLES device
// initialises: every capability field the GLES back end sets, the
// render-texture format probes and the log lines. The order matters where a
// later field reads an earlier one.
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
// Bundles the extension lookup with the clamp flag. Has and Any ask the driver alone, while
// Unclamped also answers false on a clamped device, so the choice between them decides whether a
// capability survives clamping.
struct ExtensionTest
{
    const GLApiLayer& api;
    bool clamped;

    bool Has(const char* name) const { return api.HasGLExtension(name); }
    bool Any(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
        {
            if (api.HasGLExtension(name))
                return true;
        }
        return false;
    }
    // Extension-derived and switched off on a clamped device.
    bool Unclamped(std::initializer_list<const char*> names) const { return !clamped && Any(names); }
};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Used for both sampled formats and render targets, so the two tables agree on two-channel
// support. GLES 3 has it in core and therefore ignores the clamp.
bool HasRGTextureSupport(const ExtensionTest& ext, bool es3)
{
    if (es3)
        return true;
    return ext.Unclamped({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});
}

bool HasTextureStorageSupport(const ExtensionTest& ext, GLESLevel level, int versionMajorFromString)
{
    if (level != kGLES20)
        return true;
    if (ext.clamped)
        return false;
    if (ext.Has("GL_ARB_texture_storage"))
        return true;
    // On a GLES 2 device the EXT extension is not enough by itself: the maximum mip level must
    // also be settable, or the version string must report a major version above 2.
    if (ext.Has("GL_EXT_texture_storage"))
        return ext.Has("GL_APPLE_texture_max_level") || versionMajorFromString > 2;
    return false;
}
} // namespace

// Splits the version string at spaces. "OpenGL ES 3.2 V1.5 build 7" gives the tokens "OpenGL",
// "ES", "3.2" and "V1.5 build 7", hence major version 3 and driver version "V1.5 build 7". With
// just three tokens the driver version stays "n/a", and a string that does not start with "OpenGL
// ES" leaves the major version at 0.
void ParseGLVersionString(DeviceCaps& caps)
{
    caps.driverVersionString = "n/a";
    caps.gles.versionMajorFromString = 0;
    // At most four tokens; the fourth keeps the rest of the string.
    std::string tokens[4];
    int count = 0;
    const std::string& version = caps.versionString;
    std::size_t position = 0;
    while (count < 4 && position < version.size())
    {
        while (position < version.size() && version[position] == ' ')
            ++position;
        // Trailing spaces end up here. Without the check an empty token would be counted.
        if (position >= version.size())
            break;
        if (count == 3)
        {
            tokens[count++] = version.substr(position);
            break;
        }
        const std::size_t end = version.find(' ', position);
        tokens[count++] = version.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? version.size() : end;
    }
    if (count >= 3 && tokens[0] == "OpenGL" && tokens[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" yields 3, and text without leading digits yields 0.
        caps.gles.versionMajorFromString = std::atoi(tokens[2].c_str());
        if (count == 4)
            caps.driverVersionString = tokens[3];
    }
    // A string that lacks the "OpenGL" prefix gets it here, so an empty version string becomes
    // "OpenGL ".
    caps.fullVersionString = count >= 1 && tokens[0] == "OpenGL" ? version : "OpenGL " + version;
}

// Fills the capabilities in dependency order: strings and the clamp flag, then vendor flags, then
// features, then limits that may be queried only when their feature exists, and last the format
// tables. Moving a field above one it reads would make it use a stale value.
// InitRenderTextureFormatCaps reads the results, so it has to run afterwards.
void InitDeviceCapsGLES(GLApiLayer& api, DeviceCaps& caps, GLESLevel level)
{
    DeviceCapsGLES& gles = caps.gles;
    const bool es2 = level == kGLES20;
    const bool es3 = !es2;
    const bool es31 = level == kGLES31 || level == kGLES31AEP;
    const bool aep = level == kGLES31AEP;

    // 1. Versions, channel mask, shader level.
    gles.level = level;
    gles.glMajorVersion = 0;
    gles.glMinorVersion = 0;
    // The version enums can be queried from GLES 3.0 on, so a GLES 2 device gets fixed numbers
    // instead of a query that would raise a GL error.
    if (es2)
    {
        gles.glMajorVersion = 2;
        gles.glMinorVersion = 0;
    }
    else
    {
        gles.glMajorVersion = api.GetGLInteger(GL_MAJOR_VERSION);
        gles.glMinorVersion = api.GetGLInteger(GL_MINOR_VERSION);
    }
    caps.deviceDefaultChannelMask = 4;
    // GLES 2 maps to 30, GLES 3.0 to 40, and both 3.1 levels to 50.
    caps.shaderCapsLevel = es2 ? 30 : (level == kGLES30 ? 40 : 50);
    caps.vendorID = 0;
    caps.rendererID = 0;

    // 2, 3. Strings and the version split.
    auto text = [&](int which) {
        const char* value = api.GetGLString(which);
        // A driver may return null for a string, for instance without a current context. Building
        // a std::string from null is undefined, so it becomes empty text.
        return std::string(value != nullptr ? value : "");
    };
    caps.vendorString = text(0);
    caps.rendererString = text(1);
    caps.versionString = text(2);
    gles.forceClamped = HasGfxCommandLineOption("force-clamped");
    ParseGLVersionString(caps);
    // The flag is copied into the helper, so forceClamped must be read before this line. Later
    // changes to it would not reach the tests below.
    const ExtensionTest ext{api, gles.forceClamped};
    const bool clamped = gles.forceClamped;

    // 4. Clip space; the back buffer's format needs the stencil and
    // multisample flags, so it is read after them below.
    caps.usesGLClipSpace = true;

    // 5. Vendors.
    const std::string& renderer = caps.rendererString;
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gles.isVivante = Contains(renderer, "Vivante");
    caps.clearsPartialTargets = false;
    gles.isPowerVR = true;
    caps.clearDiscardedSurfaces = true;
    caps.hasHiddenSurfaceRemoval = true;
    gles.invalidateOnLoad = gles.isAdreno;
    gles.clearOnLoad = gles.isPowerVR || gles.isMali;
    gles.canRenderToMipLevels = true;

    // 6. Video memory: the next power of two of the physical memory, a quarter of it.
    const int memoryMB = GetPhysicalMemoryMB();
    // A memory size of 0 or less leaves videoMemoryMB as it was. Otherwise 3000 MB rounds up to
    // 4096 and reports 1024, and an exact 4096 is not rounded further.
    if (memoryMB > 0)
    {
        long long power = 1;
        while (power < memoryMB)
            power <<= 1;
        caps.videoMemoryMB = static_cast<float>(power) / 4.0f;
    }

    // 7. Flags and limits in record order.
    if (ext.Unclamped({"GL_EXT_texture_filter_anisotropic"}) ||
        ext.Has("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisotropy = api.GetGLInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    else
        caps.maxAnisotropy = 1;
    // The driver's count is capped at 32, and the two fields below copy the capped value. A driver
    // that reports 96 units therefore yields 32 in all three.
    caps.maxTextureUnits = std::min(api.GetGLInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexCoords = caps.maxTextureUnits;
    caps.maxTextureImageUnits = caps.maxTextureUnits;
    caps.maxTextureSize = api.GetGLInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = api.GetGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderbufferSize = api.GetGLInteger(GL_MAX_RENDERBUFFER_SIZE);
    // The NV route needs both extensions, one to select several draw buffers and one to provide
    // the additional attachment points.
    gles.hasDrawBuffers = es3 || ext.Has("WEBGL_draw_buffers") ||
                          (ext.Has("GL_NV_draw_buffers") && ext.Has("GL_NV_fbo_color_attachments"));
    // The limit is queried only when several draw buffers are usable, and is then held between 1
    // and 8. Without them a single attachment is reported.
    caps.maxColorAttachments =
        gles.hasDrawBuffers ? std::clamp(api.GetGLInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    caps.isES3OrLater = es3;
    caps.hasAnisotropicFiltering = caps.maxAnisotropy > 1;
    caps.hasTextureMaxLevel = es3 || ext.Has("GL_APPLE_texture_max_level");
    caps.hasMultisampleRenderToTexture =
        ext.Unclamped({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    // Clamping is tested before the GLES level, so even a clamped GLES 3 device reports no
    // multisampling. InitRenderTextureSampleCaps then offers one sample per pixel and nothing
    // higher.
    if (clamped)
        caps.hasMultisampling = false;
    else if (es3)
        caps.hasMultisampling = true;
    else
        caps.hasMultisampling =
            caps.hasMultisampleRenderToTexture ||
            ext.Any({"GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
            (ext.Has("GL_NV_framebuffer_multisample") && ext.Has("GL_NV_framebuffer_blit"));
    caps.blendFeatures[0] = caps.blendFeatures[1] = caps.blendFeatures[2] = true;
    caps.hasBlendMinMax = es3 || ext.Has("GL_EXT_blend_minmax");
    // Clamping removes this feature except at the AEP level, where the extension list still
    // decides. Geometry shaders, tessellation and ASTC below follow the same rule.
    caps.hasAdvancedBlend = (clamped && !aep) ? false
                                              : ext.Any({"GL_KHR_blend_equation_advanced",
                                                         "GL_NV_blend_equation_advanced"});
    caps.hasAdvancedBlendCoherent = ext.Unclamped(
        {"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    caps.hasS3TC = ext.Unclamped({"GL_EXT_texture_compression_s3tc", "GL_EXT_texture_compression_dxt1"});
    caps.hasTimerQuery = ext.Unclamped({"GL_ARB_timer_query", "GL_NV_timer_query",
                                        "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query"});
    caps.supportsRenderTextureMipmaps = true;
    caps.isGLES = true;
    caps.has3DTextures = es3 || ext.Has("GL_OES_texture_3D");
    // GLES 3 is tested before the clamp here, the reverse of the multisampling choice, so a
    // clamped GLES 3 device still gets 2. A GLES 2 device gets 2 only when unclamped and with one
    // of the extensions.
    if (es3)
        caps.npotSupport = 2;
    else if (clamped)
        caps.npotSupport = 1;
    else
        caps.npotSupport = ext.Any({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"}) ? 2 : 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // Below GLES 3.1 the three extensions are required together, since compute without image and
    // buffer writes would have nowhere to put its results.
    caps.hasComputeShaders =
        es31 || (!clamped && ext.Has("GL_ARB_compute_shader") && ext.Has("GL_ARB_shader_image_load_store") &&
                 ext.Has("GL_ARB_shader_storage_buffer_object"));
    caps.hasInstancing =
        es3 || ext.Unclamped({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"});
    caps.supportsRenderTextures = true;
    caps.supportsCubemapRenderTextures = true;
    // Reads two fields set above: drawing into volumes is reported only where both 3D textures and
    // compute shaders are present.
    caps.supports3DRenderTextures = caps.has3DTextures && caps.hasComputeShaders;
    caps.hasRenderTargetStencil = es3 || ext.Any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"});
    caps.hasShadowCompare = es3 || ext.Unclamped({"GL_EXT_shadow_samplers"});
    caps.hasShadowSamplers = caps.hasShadowCompare;
    // On GLES 2 an Adreno renderer must also list the cube map depth extension before packed
    // depth-stencil textures are reported.
    caps.hasDepthStencilTextures =
        es3 || (ext.Any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}) &&
                (!Contains(renderer, "Adreno") || ext.Has("GL_OES_depth_texture_cube_map")));
    caps.hasDepthTextures = es3 || ext.Any({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture",
                                            "WEBGL_depth_texture", "GL_WEBGL_depth_texture"}) ||
                            ext.Has("GL_ARB_depth_texture");
    // An attachment of this kind has to be both a depth texture and a packed depth-stencil one, so
    // both earlier answers must be true.
    caps.hasDepthStencilTextureAttachments = caps.hasDepthTextures && caps.hasDepthStencilTextures;
    caps.hasDesktopShadowCompare = false;
    caps.hasPackedDepthStencilFormat = caps.hasRenderTargetStencil;
    caps.isDesktopGL = false;
    gles.maxTransformFeedbackBuffers = es3 ? 1 : 0;
    caps.hasTransformFeedback = gles.maxTransformFeedbackBuffers > 0;
    caps.hasHalfFloatVertices = es3 || ext.Unclamped({"GL_OES_vertex_half_float"});
    caps.isGLES20 = es2;

    // The GLES block.
    gles.maxVertexAttribs = std::min(api.GetGLInteger(GL_MAX_VERTEX_ATTRIBS), 11);
    // The extension decides which enum asks for the sample limit. The chosen enum is stored
    // because the query itself follows on the next lines.
    gles.maxSamplesQuery = ext.Has("GL_IMG_multisampled_render_to_texture") ? 0x9135 : 0x8D57;
    // Without multisampling the sample enum may be invalid, so maxSamples keeps its earlier value.
    // InitRenderTextureSampleCaps does not look at it in that case.
    if (caps.hasMultisampling || caps.hasMultisampleRenderToTexture)
        gles.maxSamples = api.GetGLInteger(gles.maxSamplesQuery);
    // GLES 2 allows a driver to report zero vertex texture units, so the limit itself serves as
    // the feature test.
    gles.hasVertexTextures = api.GetGLInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    gles.hasUniformBuffers = es3 || ext.Unclamped({"GL_ARB_uniform_buffer_object"});
    gles.useUniformBufferSkinning = !gles.isAdreno && gles.hasUniformBuffers;
    // These enums are valid only where uniform buffers exist. Otherwise both limits keep the
    // values they had on entry.
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBufferBindings = std::min(api.GetGLInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        gles.maxUniformBlockSize = api.GetGLInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    // Guarded for the same reason as the uniform buffer limits. Bindings are capped at 24 for
    // storage buffers and 8 for atomic counters, whatever the driver reports.
    if (caps.hasComputeShaders)
    {
        gles.maxStorageBufferBindings =
            std::min(api.GetGLInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBufferBindings =
            std::min(api.GetGLInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    // GLES 2 reports four-component vectors and GLES 3 single components. Multiplying by 4 puts
    // both in the same unit: 256 vectors become 1024 components.
    gles.maxVertexUniformComponents = es2 ? api.GetGLInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                          : api.GetGLInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    if (clamped)
        gles.directStateAccess = 0;
    else if (ext.Has("GL_ARB_direct_state_access"))
        gles.directStateAccess = 2;
    else if (ext.Has("GL_EXT_direct_state_access"))
        gles.directStateAccess = 1;
    // The layer issues bind-and-call for buffers; named-buffer entry points
    // exist only on desktop GL, which this device never runs on.
    gles.directStateAccess = 0;
    gles.rendererTags[0] = es2 ? "gles " : "gles3 ";
    gles.rendererTagCount = 1;
    // The OES and core half-float constants have different values, and a driver rejects the wrong
    // one as a pixel type. ProbeRenderTextureFormat takes its type from this field.
    gles.halfFloatType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    gles.sRGBInternalFormat = es2 ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    gles.bufferCopyMode = (es3 || ext.Unclamped({"GL_ARB_copy_buffer"})) ? 2 : 1;
    gles.hasSRGB = es3 || ext.Unclamped({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"});
    gles.hasSRGBDecode = ext.Unclamped({"GL_EXT_texture_sRGB_decode"});
    gles.hasSRGBFormatsNV = ext.Has("GL_NV_sRGB_formats");
    gles.hasPVRTCsRGB = ext.Has("GL_EXT_pvrtc_sRGB");
    gles.hasGeometryShaders = (clamped && !aep) ? false
                                                : ext.Any({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader",
                                                           "GL_EXT_geometry_shader"});
    gles.hasTessellationShaders =
        (clamped && !aep) ? false
                          : ext.Any({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader",
                                     "GL_EXT_tessellation_shader"});
    gles.hasDebugLabel = ext.Has("GL_EXT_debug_label");
    // GLES 3 has the blit in core and wins over the clamp. On GLES 2 the NV route also needs
    // GL_NV_read_buffer.
    if (es3)
        gles.hasBlitFramebuffer = true;
    else if (clamped)
        gles.hasBlitFramebuffer = false;
    else
        gles.hasBlitFramebuffer = (ext.Has("GL_NV_framebuffer_blit") && ext.Has("GL_NV_read_buffer")) ||
                                  ext.Has("GL_ARB_framebuffer_blit");
    // Resolving works through a general blit or through Apple's own resolve call, so either is
    // enough. It reads hasBlitFramebuffer, which must be decided first.
    gles.hasMultisampleResolve = gles.hasBlitFramebuffer || ext.Has("GL_APPLE_framebuffer_multisample");
    gles.hasSRGBWriteControl = ext.Unclamped({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
    gles.hasBlitScaled = ext.Unclamped({"GL_EXT_framebuffer_multisample_blit_scaled"});
    gles.hasInvalidateFramebuffer =
        es3 || ext.Unclamped({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    gles.hasDepth24 = es3 || ext.Has("GL_OES_depth24");
    // The result feeds the texture table below: format 9 needs mode 2, while format 14 accepts any
    // mode other than 0. On GLES 2 real swizzle extensions are preferred, and the BGRA ones are
    // the fallback.
    if (es3)
        gles.textureSwizzleMode = 2;
    else if (clamped)
        gles.textureSwizzleMode = 0;
    else if (ext.Any({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}))
        gles.textureSwizzleMode = 2;
    else if (ext.Any({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888",
                      "GL_IMG_texture_format_BGRA8888"}))
        gles.textureSwizzleMode = 1;
    else
        gles.textureSwizzleMode = 0;
    gles.hasTextureStorage = HasTextureStorageSupport(ext, level, gles.versionMajorFromString);
    gles.hasAlphaTextureFormat = true;
    gles.hasHalfFloatTextureLinear =
        es3 || ext.Any({"GL_OES_texture_half_float_linear", "GL_ARB_texture_float"});
    // Unlike half floats, linear filtering of 32-bit float textures is not core in GLES 3, so
    // there is no shortcut by level and the extension must be listed.
    gles.hasFloatTextureLinear = ext.Any({"GL_OES_texture_float_linear", "GL_ARB_texture_float"});
    gles.hasMultisampleTextures = es31 || (!clamped && ext.Has("GL_ARB_texture_multisample"));
    gles.hasES3TextureFeatures = es3;
    gles.forceDesktopContext = HasGfxCommandLineOption("force-desktop-glcontext");
    // The same test as hasTextureStorage, but true on GLES 2 alone, so it tells extension-provided
    // storage apart from core storage.
    gles.hasES2TextureStorage = es2 && HasTextureStorageSupport(ext, kGLES20, gles.versionMajorFromString);
    gles.hasSamplerObjects = es3 || ext.Unclamped({"GL_ARB_sampler_objects"});
    // Mapping a whole buffer stayed an extension in GLES 3, which brought only range mapping into
    // core. That is why the next field has a level shortcut and this one does not.
    gles.hasMapBuffer = ext.Unclamped({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    gles.hasMapBufferRange = es3 || ext.Unclamped({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    gles.hasQueryBufferObject = ext.Unclamped({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
    gles.hasCopyBuffer = es3 || ext.Unclamped({"GL_ARB_copy_buffer"});
    gles.hasIndirectParameters = ext.Unclamped({"GL_ARB_indirect_parameters"});
    gles.isES31 = es31;
    gles.hasDrawIndirect = es31 || (!clamped && ext.Has("GL_ARB_draw_indirect"));
    gles.hasMultiDrawIndirect = ext.Unclamped({"GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"});
    gles.hasDrawElementsBaseVertex =
        ext.Unclamped({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                       "GL_ARB_draw_elements_base_vertex"});
    // High precision in fragment shaders is optional in GLES 2. Below GLES 3 the answer goes by
    // the renderer's name and not by a query.
    gles.supportsHighpFragment = es3 || Contains(renderer, "Tegra") || Contains(renderer, "Adreno");
    gles.maliBufferUsage = gles.isMali;
    gles.hasClearDepthf = true;
    gles.hasDisjointTimerQuery = ext.Unclamped({"GL_EXT_disjoint_timer_query"});
    gles.hasImplementationColorRead = true;
    gles.hasInternalFormatQuery = ext.Unclamped({"GL_ARB_internalformat_query2"});
    gles.hasNVDepthNonlinear = ext.Unclamped({"GL_NV_depth_nonlinear"});
    gles.hasNVCoverageSample = ext.Unclamped({"GL_NV_coverage_sample"});

    const GLFramebufferBits bits = api.QueryFramebufferBits();
    // Only an exact 5-6-5 split selects the 16-bit format. Anything else, such as 8-8-8, gives 0.
    gles.backbufferColorFormat = (bits.red == 5 && bits.green == 6 && bits.blue == 5) ? kRTFormatRGB565 : 0;

    // 8. Log lines.
    ConsolePrint("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrint("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrint("Version:  %s\n", caps.versionString.c_str());
    ConsolePrint("GLES:     %d\n", gles.versionMajorFromString);
    const std::string extensions = api.GetGLExtensionsString();
    if (extensions.empty())
        ConsolePrint("glGetString(GL_EXTENSIONS) - failure\n");
    else
        ConsolePrintLongText(extensions.c_str(), 1023);

    // 9. Texture formats, then random-write formats.
    bool* tex = caps.textureFormatSupported;
    tex[2] = tex[5] = tex[6] = false;
    tex[8] = false;
    tex[9] = gles.textureSwizzleMode == 2 && ext.Has("GL_EXT_texture_norm16");
    tex[10] = ext.Unclamped({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
    tex[11] = ext.Unclamped({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
    tex[12] = ext.Unclamped({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
    tex[14] = gles.textureSwizzleMode != 0;
    const bool rg = HasRGTextureSupport(ext, es3);
    const bool halfTextures = es3 || ext.Unclamped({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
    const bool floatTextures = es3 || ext.Unclamped({"GL_OES_texture_float", "GL_ARB_texture_float"});
    // The one- and two-channel float formats need two things at once, the reduced channel layout
    // and the component type, while the four-channel entries 17 and 20 need just the type.
    tex[15] = tex[16] = rg && halfTextures;
    tex[17] = halfTextures;
    tex[18] = tex[19] = rg && floatTextures;
    tex[20] = floatTextures;
    const bool pvrtc = ext.Unclamped({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    for (int format = 30; format <= 33; ++format)
        tex[format] = pvrtc;
    // An AMD renderer turns this group off before the level or the extensions are looked at.
    // Formats 41 to 47 are then unsupported, while format 34 can still be granted by its own ETC1
    // extensions.
    const bool es3Formats = gles.isAMD ? false
                                       : (es3 || ext.Unclamped({"GL_ARB_ES3_compatibility",
                                                                "WEBGL_compressed_texture_es3"}));
    tex[34] = ext.Unclamped({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}) ||
              es3Formats;
    const bool atc = ext.Unclamped({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc",
                                    "WEBGL_compressed_texture_atc"});
    tex[35] = tex[36] = atc;
    for (int format = 41; format <= 47; ++format)
        tex[format] = es3Formats;
    const bool astc = (clamped && !aep) ? false
                                        : ext.Any({"GL_KHR_texture_compression_astc_ldr",
                                                   "WEBGL_compressed_texture_astc_ldr"});
    for (int format = 48; format <= 59; ++format)
        tex[format] = astc;

    // The table is cleared first, so a device without compute shaders, or a second initialisation,
    // keeps no old entry set.
    for (bool& supported : caps.randomWriteFormatSupported)
        supported = false;
    if (caps.hasComputeShaders)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            caps.randomWriteFormatSupported[format] = true;
    }
}

// Finds out by trial whether a format can be drawn into: it attaches a 16 by 16 texture to a
// temporary framebuffer and asks the driver if the result is complete. Both objects are deleted
// before returning. The earlier bindings are not restored, as framebuffer 0 and texture 0 are left
// bound, so callers must not rely on what was bound before.
bool ProbeRenderTextureFormat(GLApiLayer& api, int renderTextureFormat)
{
    const GLFunctions& f = api.Functions();
    const GLenum internalFormat = api.Tables().renderTextureFormats[renderTextureFormat];
    // A zero table entry means the format has no GL equivalent. Nothing has been created yet, so
    // returning here leaks nothing.
    if (internalFormat == 0 || f.GenFramebuffers == nullptr)
        return false;
    // Base format and pixel type of the sized format, as texture uploads pick them.
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    // Formats not listed keep the defaults of RGBA with unsigned bytes. A pair that does not match
    // the internal format would make the texture allocation fail, and the probe would reject a
    // format that works.
    switch (internalFormat)
    {
    case GL_RGB565: format = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; break;
    case GL_RGBA4: type = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case GL_RGB5_A1: type = GL_UNSIGNED_SHORT_5_5_5_1; break;
    case GL_RGB10_A2: type = GL_UNSIGNED_INT_2_10_10_10_REV; break;
    case GL_RGBA16F: type = api.Caps().gles.halfFloatType; break;
    case GL_RG16F: format = GL_RG; type = api.Caps().gles.halfFloatType; break;
    case GL_R16F: format = GL_RED; type = api.Caps().gles.halfFloatType; break;
    case GL_RGBA32F: type = GL_FLOAT; break;
    case GL_RG32F: format = GL_RG; type = GL_FLOAT; break;
    case GL_R32F: format = GL_RED; type = GL_FLOAT; break;
    case GL_R8: format = GL_RED; break;
    case GL_RGBA32I: format = GL_RGBA_INTEGER; type = GL_INT; break;
    case GL_RG32I: format = GL_RG_INTEGER; type = GL_INT; break;
    case GL_R32I: format = GL_RED_INTEGER; type = GL_INT; break;
    case GL_BGRA8_EXT: format = GL_BGRA_EXT; break;
    default: break;
    }
    // GLES 2 wants the internal format to equal the base format, with the size implied by the
    // type. GL_RGBA16F is therefore passed as GL_RGBA with the half-float type there, and as
    // itself on GLES 3.
    const GLenum passedInternal =
        api.Caps().gles.level == kGLES20 ? format : internalFormat;

    GLuint framebuffer = 0;
    f.GenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    GLuint texture = 0;
    f.GenTextures(1, &texture);
    f.BindTexture(GL_TEXTURE_2D, texture);
    // The default minification filter expects mipmaps, and this texture has only level 0. Nearest
    // filtering keeps it complete without them, and does not depend on the format being
    // filterable.
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(passedInternal), 16, 16, 0, format, type, nullptr);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The framebuffer is unbound through the API layer, the same way it was bound, before the raw
    // delete call below removes it.
    api.BindFramebuffer(0, 0);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.DeleteTextures(1, &texture);
    f.DeleteFramebuffers(1, &framebuffer);
    return complete;
}

// Decides each render-texture format in up to two steps: the level and extensions say whether it
// is worth trying, then the probe lets the driver confirm. Formats that fail the first step are
// not probed, which avoids GL errors from unknown enums. InitDeviceCapsGLES must have run, because
// the level, clamp flag, depth and shadow answers come from it.
void InitRenderTextureFormatCaps(GLApiLayer& api, DeviceCaps& caps)
{
    const bool es3 = caps.gles.level != kGLES20;
    const bool clamped = caps.gles.forceClamped;
    const ExtensionTest ext{api, clamped};
    const bool rg = HasRGTextureSupport(ext, es3);
    const bool floatColor =
        es3 || ext.Unclamped({"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"});
    const bool halfColor =
        es3 || ext.Unclamped({"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"});
    const bool packed1010102 = es3 || ext.Has("GL_EXT_texture_type_2_10_10_10_REV");
    bool* rt = caps.renderTextureFormatSupported;
    auto probe = [&](int format) { return ProbeRenderTextureFormat(api, format); };

    rt[0] = true;
    rt[1] = caps.hasDepthTextures;
    rt[3] = caps.hasShadowCompare;
    // These three formats have no extension test in front of them, so the driver's answer alone
    // decides.
    rt[4] = probe(4);
    rt[5] = probe(5);
    rt[6] = probe(6);
    rt[14] = rg && floatColor ? probe(14) : false;
    rt[12] = rg && floatColor ? probe(12) : false;
    rt[11] = floatColor ? probe(11) : false;
    rt[15] = rg && halfColor ? probe(15) : false;
    rt[13] = rg && halfColor ? probe(13) : false;
    rt[2] = halfColor ? probe(2) : false;
    rt[8] = packed1010102 ? probe(8) : false;
    // These three are tried on GLES 3 only and are reported unsupported on GLES 2 without a probe.
    rt[17] = es3 ? probe(17) : false;
    rt[18] = es3 ? probe(18) : false;
    rt[19] = es3 ? probe(19) : false;
    rt[16] = rg;
    rt[10] = false;
    // Has to come last, since the sample masks are built from the support table filled above.
    InitRenderTextureSampleCaps(caps);
}

void InitRenderTextureSampleCaps(DeviceCaps& caps)
{
    // Bit n of the mask stands for n samples, and bit 1 is always set. With maxSamples at 4 the
    // loop adds bits 2 and 4, giving 2 + 4 + 16 = 22. Without multisampling it does not run and
    // the mask stays 2.
    std::uint32_t mask = 1u << 1;
    for (int samples = 2; samples <= 8 && caps.hasMultisampling; samples *= 2)
    {
        if (samples <= caps.gles.maxSamples)
            mask |= 1u << samples;
    }
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        const bool supported = caps.renderTextureFormatSupported[format];
        // An unsupported format gets a mask of 0, so not even one sample is offered. The sRGB mask
        // also needs sRGB support on the device.
        caps.colorSampleMasks[format] = supported ? mask : 0;
        caps.colorSampleMasksSRGB[format] = supported && caps.gles.hasSRGB ? mask : 0;
    }
    caps.depthSampleMasks[0] = mask;
    caps.depthSampleMasks[1] = mask;
    // The condition covers both tests joined by the "or": 24-bit depth gets the mask if the
    // extension is present or the device is GLES 3, and 0 otherwise.
    caps.depthSampleMasks[2] = caps.gles.hasDepth24 || caps.isES3OrLater ? mask : 0;
    caps.hasNativeDepthTexture = caps.hasDepthTextures;
    caps.hasNativeShadowMap = caps.hasShadowCompare;
    // Directional shadows collect into a screen mask from the camera's depth
    // texture on GLES 3; GLES 2 receivers read the map itself.
    caps.hasScreenSpaceShadows = caps.isES3OrLater && caps.hasDepthTextures;
    caps.hasSampleableDepthOfColorRT = caps.hasDepthTextures;
    caps.hasHalfFloatFiltering = caps.gles.hasHalfFloatTextureLinear;
    caps.hasFloatFiltering = caps.gles.hasFloatTextureLinear;
    // GL draws into textures the same way up as into the back buffer (the
    // device ignores the inverted projection), so a frame copied from the
    // screen is upright: marking it flipped turned image effects' output
    // upside down.
    caps.renderTargetsNeedNoFlip = true;
}
