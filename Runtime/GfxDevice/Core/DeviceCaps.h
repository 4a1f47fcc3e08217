// The process-wide record of what the GPU and driver can do, filled once by
// the active back end when it initialises and read by every drawing
// subsystem; its OpenGL ES block holds what only the GLES back end reads.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>
#include <string>

enum GLESLevel : std::int32_t
{
    kGLESLevelNone = 0,
    kGLES20 = 1,
    kGLES30 = 2,
    kGLES31 = 3,
    kGLES31AEP = 4,
};

enum : int
{
    kMaxRendererTags = 10,
};

// The device layer's names of three render-texture formats.
enum : int
{
    kRTFormatARGB32 = kRTFormatColor8888,
    kRTFormatARGBHalf = kRTFormatColorHalf4,
    kRTFormatRGB565 = kRTFormatColor565,
};

struct DeviceCapsGLES
{
    GLESLevel level = kGLESLevelNone;
    bool forceClamped = false;
    std::int32_t maxVertexAttribs = 0;
    std::int32_t maxSamples = 1;
    bool hasVertexTextures = false;
    std::int32_t maxUniformBufferBindings = 0;
    std::int32_t maxTransformFeedbackBuffers = 0;
    std::int32_t maxStorageBufferBindings = 0;
    std::int32_t maxAtomicCounterBufferBindings = 0;
    std::int32_t maxUniformBlockSize = 0;
    std::int32_t maxVertexUniformComponents = 0;
    std::int32_t versionMajorFromString = 0;
    // 0 none, 1 EXT, 2 ARB.
    std::int32_t directStateAccess = 0;
    const char* rendererTags[kMaxRendererTags] = {};
    std::int32_t rendererTagCount = 0;
    std::int32_t backbufferColorFormat = 0;
    std::uint32_t maxSamplesQuery = 0;
    std::uint32_t halfFloatType = 0;
    std::uint32_t sRGBInternalFormat = 0;
    // 1 none, 2 copy-buffer.
    std::int32_t bufferCopyMode = 1;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false;
    bool isVivante = false;
    bool invalidateOnLoad = false;
    bool clearOnLoad = false;
    bool hasSRGB = false;
    bool hasSRGBDecode = false;
    bool hasSRGBFormatsNV = false;
    bool hasPVRTCsRGB = false;
    bool hasGeometryShaders = false;
    bool hasTessellationShaders = false;
    bool hasUniformBuffers = false;
    bool useUniformBufferSkinning = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleResolve = false;
    bool hasSRGBWriteControl = false;
    bool hasBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    // 0 none, 1 BGRA formats, 2 swizzle.
    std::int32_t textureSwizzleMode = 0;
    bool hasTextureStorage = false;
    bool hasAlphaTextureFormat = false;
    bool hasHalfFloatTextureLinear = false;
    bool hasFloatTextureLinear = false;
    bool hasMultisampleTextures = false;
    bool hasES3TextureFeatures = false;
    bool forceDesktopContext = false;
    bool hasES2TextureStorage = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasQueryBufferObject = false;
    bool hasCopyBuffer = false;
    bool hasIndirectParameters = false;
    bool isES31 = false;
    bool hasDrawIndirect = false;
    bool hasMultiDrawIndirect = false;
    bool hasDrawElementsBaseVertex = false;
    bool supportsHighpFragment = false;
    bool maliBufferUsage = false;
    bool hasClearDepthf = false;
    bool hasDisjointTimerQuery = false;
    bool hasImplementationColorRead = false;
    bool hasInternalFormatQuery = false;
    bool hasNVDepthNonlinear = false;
    bool hasNVCoverageSample = false;
    bool canRenderToMipLevels = false;
    bool hasES2Compatibility = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    std::int32_t glMajorVersion = 0;
    std::int32_t glMinorVersion = 0;
};

struct DeviceCaps
{
    // Zeroed, then the defaults below.
    DeviceCaps();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string fullVersionString;
    std::string driverVersionString;

    std::int32_t vendorID = 0;
    std::int32_t rendererID = 0;
    std::int32_t shaderCapsLevel = 20;
    std::int32_t deviceDefaultChannelMask = 4;
    float videoMemoryMB = 16.0f;
    bool usesGLClipSpace = false;
    std::int32_t maxAnisotropy = 1;
    std::int32_t maxTextureUnits = 8;
    std::int32_t maxTexCoords = 1;
    std::int32_t maxTextureImageUnits = 1;
    std::int32_t maxTextureSize = 256;
    std::int32_t maxCubemapSize = 64;
    std::int32_t maxRenderbufferSize = 128;
    std::int32_t maxColorAttachments = 1;
    bool isES3OrLater = false;
    bool hasAnisotropicFiltering = false;
    bool hasTextureMaxLevel = false;
    bool hasMultisampling = false;
    bool hasMultisampleRenderToTexture = false;
    bool blendFeatures[3] = {false, false, false};
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    // Logical blend operations; the GLES device leaves it off.
    bool hasBlendLogicOps = false;
    bool hasGrabPass = true;
    bool hasS3TC = false;
    bool hasTimerQuery = false;
    bool supportsRenderTextureMipmaps = false;
    bool textureFormatSupported[kTexFormatCount] = {};
    bool renderTextureFormatSupported[kRTFormatCount] = {};
    bool randomWriteFormatSupported[kRTFormatCount] = {};
    bool isGLES = false;
    bool has3DTextures = false;
    // 1 restricted, 2 full.
    std::int32_t npotSupport = 0;
    // Restricted support (1) covers no compressed format: those stay powers of two.
    bool npotRestrictedExcludesCompressed = false;
    std::int32_t npotRenderTextureSupport = 0;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    bool clearsPartialTargets = true;
    bool supportsRenderTextures = false;
    bool supportsCubemapRenderTextures = false;
    bool supports3DRenderTextures = false;
    bool hasRenderTargetStencil = false;
    bool hasShadowSamplers = true;
    bool hasDepthStencilTextures = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextureAttachments = false;
    bool hasShadowCompare = false;
    bool hasDesktopShadowCompare = true;
    bool clearDiscardedSurfaces = false;
    bool hasHiddenSurfaceRemoval = false;
    bool hasPackedDepthStencilFormat = false;
    bool isDesktopGL = true;
    bool hasTransformFeedback = false;
    bool hasHalfFloatVertices = false;
    // No back end here reads signed-byte vertex channels.
    bool hasSignedByteVertices = false;
    // Vertex colours in the device's byte order; on this platform both orders
    // are R, G, B, A, so only the mesh's flag follows it.
    bool vertexColorsInDeviceOrder = false;
    bool isGLES20 = false;
    // Quads drawn as such; without it dynamic chunks expand quads to triangles.
    bool hasNativeQuads = false;
    // Immediate mode writes into the dynamic vertex buffer rather than a
    // buffer of its own, and binds vertex channels to the generic inputs 12
    // and up; the Metal device sets both, the GLES device neither.
    bool immediateUsesDynamicVBO = false;
    bool usesGenericVertexInputs = false;
    // Pixel centres sit on whole coordinates, so pixel-exact screen-space
    // drawing shifts by half a texel. GLES and Metal place them at .5: off.
    bool usesHalfTexelOffset = false;
    // Render textures. maxRenderbufferSize above is their largest side.
    // Depth and ShadowMap render into the depth surface.
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = false;
    // Shadow-map comparison filtering: forced on, or never used. Neither is
    // set by the back ends here.
    bool alwaysFilterShadowMaps = false;
    bool neverFilterShadowMaps = false;
    // Point-light shadows packed into 8-bit RGBA cube maps.
    bool rgbaPackedCubeShadows = false;
    bool noCubemapRenderTextureMips = false;
    bool no3DRenderTextureMips = false;
    // A multisampled colour surface needs no separate resolve surface.
    bool hasAutoMultisampleResolve = false;
    // Sample counts a surface may have: bit n set allows n samples. Colour
    // masks per render-texture format (linear and sRGB), depth masks per
    // depth-buffer format.
    std::uint32_t colorSampleMasks[kRTFormatCount] = {};
    std::uint32_t colorSampleMasksSRGB[kRTFormatCount] = {};
    std::uint32_t depthSampleMasks[3] = {};
    bool hasSampleableDepthOfColorRT = false;
    bool noDepthTextureForColorRT = false;
    bool renderTargetsNeedNoFlip = false;
    bool hasHalfFloatFiltering = false;
    bool hasFloatFiltering = false;
    // Texture rectangles are updated through the texture's CPU-side image and
    // a whole upload, not a sub-rectangle upload. No back end here sets it.
    bool updatesTexturesThroughCPUImage = false;

    // Derived after device creation.
    bool supportsRenderingPath2 = false;
    bool supportsRenderingPath3 = false;
    // Cameras: HDR targets in deferred shading, the deferred paths writing
    // the depth texture themselves, and screen-space collection of directional
    // shadows. Only the last is reported, by GLES 3 devices.
    bool hasDeferredShadingHDR = false;
    bool deferredProvidesDepth = false;
    bool hasScreenSpaceShadows = false;

    DeviceCapsGLES gles;
};

// The one record of the process.
DeviceCaps& GetDeviceCaps();
// Back to the constructed defaults (a device about to fill it again; tests).
void ResetDeviceCaps();

// Empty when the GPU is good enough for the renderer; else the reason.
std::string CheckGpuCapabilities(const DeviceCaps& caps, int renderer);
// Derives the two rendering-path flags. physicalMemoryMB 0 means unknown.
void InitRenderingPathCaps(DeviceCaps& caps, int physicalMemoryMB);
