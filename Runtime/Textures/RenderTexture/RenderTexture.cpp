// RenderTexture: the description, its setters and load-time sanitising,
// creation and release of the device surfaces, memory accounting and the
// process-wide list. Binding, grabs and the service hooks are in
// RenderTextureTargets.cpp, the serialized form in RenderTextureTransfer.cpp.
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/RenderTexture/Internal/RenderTextureRules.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <algorithm>

namespace
{
constexpr int kWrapRepeat = 0;
constexpr int kFilterPoint = 0;
constexpr int kDimension2D = 2;
constexpr int kDimension3D = 3;
constexpr int kDimensionCube = 4;
// The smallest side the size reduction goes down to.
constexpr int kMinimumReducedSide = 4;

// Ends of a doubly linked list ordered by linking time: following m_Newer from s_Oldest reaches
// s_Newest. Both are null when the list is empty, and LinkFirst and Unlink keep them in step.
RenderTexture* s_Newest = nullptr;
RenderTexture* s_Oldest = nullptr;

// The file and line reported are those of this helper, the same for each caller, so the message
// text and the instance ID have to identify the failure.
void ReportError(const RenderTexture& texture, const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, texture.GetInstanceID());
}

// True when the device can store the format as a real depth texture.
// ComputeRenderTextureMemorySize then counts no color bytes, and Create puts the sampled texture
// on the depth surface instead of the color surface.
bool IsNativeDepth(RenderTextureFormat format, const DeviceCaps& caps)
{
    return (format == kRTFormatShadowMap && caps.hasNativeShadowMap) ||
           (format == kRTFormatDepth && caps.hasNativeDepthTexture);
}

// Turns the two "default" placeholders into the format the device picks and passes other formats
// through. Create uses the result for the surfaces only; m_ColorFormat keeps the value that was
// asked for.
RenderTextureFormat ResolveDeviceFormat(RenderTextureFormat format)
{
    if (format == kRTFormatDefaultHDR)
        return GetGfxDevice().GetDefaultHDRRTFormat();
    if (format == kRTFormatDefault)
        return GetGfxDevice().GetDefaultRTFormat();
    return format;
}

// Sample count the device allows: 8 tries 8, 4, 2 and falls back to 1.
int ChooseSampleCount(int requested, RenderTextureFormat deviceFormat, DepthBufferFormat depth,
                      bool sRGB, const DeviceCaps& caps)
{
    // Load-time clamping lets counts through that are not powers of two. A request of 6 is tried
    // as 6, then as 3, and ends at 1 if neither bit is set.
    int samples = std::clamp(requested, 1, 8);
    if (!caps.hasMultisampling)
        return 1;
    // The validity tests guard the array indexing. An invalid format gives an empty mask, which no
    // count can match, so the result is 1.
    const std::uint32_t colorMask =
        IsValidRTFormat(deviceFormat)
            ? (sRGB ? caps.colorSampleMasksSRGB[deviceFormat] : caps.colorSampleMasks[deviceFormat])
            : 0;
    const std::uint32_t depthMask = IsValidDepthFormat(depth) ? caps.depthSampleMasks[depth] : 0;
    while (samples >= 2)
    {
        // Bit n of a mask stands for n samples: 8 samples test bit 8 (value 256), 4 test bit 4
        // (value 16). Color and depth must both have the bit because the two surfaces are created
        // with the same count.
        const std::uint32_t bit = 1u << samples;
        if ((colorMask & bit) != 0 && (depthMask & bit) != 0)
            break;
        const bool last = samples <= 3;
        samples /= 2;
        if (last)
            break;
    }
    return std::max(samples, 1);
}

Object* CreateRenderTexture(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<RenderTexture>(label, mode);
}

void RegisterRenderTextureClass()
{
    // The base class has to be registered first, since the call below names it as the parent.
    EnsureClassRegistered(Texture::kClassID);
    RegisterClassInfo(RenderTexture::kClassID, Texture::kClassID, "RenderTexture",
                      sizeof(RenderTexture), &CreateRenderTexture, false);
}

const EngineClassRegistration s_RenderTextureClass(RenderTexture::kClassID,
                                                   &RegisterRenderTextureClass, nullptr, nullptr,
                                                   nullptr);
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // A second texture ID, apart from m_TextureID, for sampling the depth buffer of a color
    // texture. It is reserved for the object's whole life, but Create attaches it to a surface
    // only when depth is sampleable.
    m_DepthTextureID = GetRealGfxDevice().CreateTextureID();
    m_TextureSettings.m_WrapMode = kWrapClamp;
}

RenderTexture::~RenderTexture()
{
    if (m_DepthTextureID != 0)
        GetRealGfxDevice().FreeTextureID(m_DepthTextureID);
}

// Takes the object out of everything that can still reach it: the surfaces, the process-wide list
// and the texture ID map. The base class does its own part last.
void RenderTexture::PrepareForDelete()
{
    Release();
    Unlink();
    // Erased from the map without handing the ID back: the destructor does that.
    if (TextureIdMapType* map = GetTextureIdMap())
    {
        // The owner check keeps an entry that another texture has registered under the same ID.
        auto found = map->find(m_DepthTextureID);
        if (found != map->end() && found->second == this)
            map->erase(found);
    }
    Texture::PrepareForDelete();
}

// Brings loaded values into the ranges the rest of the class expects, then links the texture and
// derives its texel size. Unlike the setters it reports nothing and corrects silently.
void RenderTexture::OnAfterLoad(int)
{
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // Has to come before the power-of-two test, which would otherwise judge a cube by a height
    // that is about to be replaced.
    if (m_Dimension == kDimensionCube)
        m_Height = m_Width;
    // Only the repeat mode is changed here; a texture with another wrap mode keeps it. A 640 x 512
    // texture set to repeat becomes clamped, a 1024 x 512 one does not.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) &&
        m_TextureSettings.m_WrapMode == kWrapRepeat)
        m_TextureSettings.m_WrapMode = kWrapClamp;
    if (IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = kWrapClamp;
    // Unlinking first makes a repeated load harmless: the texture moves to the newest end instead
    // of being inserted twice, which would corrupt the neighbours' pointers.
    Unlink();
    LinkFirst();
    UpdateTexelSizeAndMips(m_MipMap);
}

std::size_t RenderTexture::GetMemoryFootprint() const
{
    // The sample count multiplies color and depth alike. With 4 bytes of color and 4 of depth per
    // pixel, 1024 x 1024 takes 8 MiB, and 32 MiB at m_AntiAliasing 4.
    const std::int64_t bytes = ComputeRenderTextureMemorySize(
        m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, m_MipMap);
    return static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0) * m_AntiAliasing);
}

std::int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth,
                                            RenderTextureFormat colorFormat,
                                            DepthBufferFormat depthFormat, int dimension,
                                            bool mipMap)
{
    const DeviceCaps& caps = GetDeviceCaps();
    // Widened before multiplying: 16384 x 16384 pixels at 16 bytes is 2^32 bytes, more than 32
    // bits hold.
    const std::int64_t pixels = std::int64_t(width) * std::int64_t(height);
    const int colorBytes = IsNativeDepth(colorFormat, caps) ? 0 : GetRTFormatBytesPerPixel(colorFormat);
    std::int64_t color = pixels * colorBytes;
    // Slices and cube faces multiply the color part only; the depth part is counted once, as one
    // width by height layer.
    if (dimension == kDimension3D)
        color *= volumeDepth;
    else if (dimension == kDimensionCube)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one above, so a full chain adds about a
    // third: 4 MiB of color becomes roughly 5.33 MiB.
    if (caps.supportsRenderTextureMipmaps && mipMap)
        color += color / 3;
    return color + pixels * GetDepthFormatBytesPerPixel(depthFormat);
}

// Must run after each change of size or mip use. With a zero side it leaves the old texel size in
// place, avoiding a division by zero, and reports a single level.
void RenderTexture::UpdateTexelSizeAndMips(bool mips)
{
    m_MipCount = 1;
    if (m_Width == 0 || m_Height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
    m_MipCount = mips ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

// Halves both sides until the device accepts them, writing the result into m_Width and m_Height.
// If only sizes up to 4096 are accepted, 8192 x 1024 becomes 4096 x 512. The smaller size stays in
// the description afterwards, even if Create fails at a later check.
bool RenderTexture::ReduceSizeForDevice()
{
    GfxDevice& device = GetGfxDevice();
    if (device.SupportsRenderTextureSize(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
        return true;
    // Only power-of-two sizes are reduced, as halving them keeps them powers of two and keeps the
    // aspect ratio down to the minimum side. Other sizes fail at once.
    if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
    {
        ReportError(*this, "RenderTexture.Create failed: requested size is too large.");
        return false;
    }
    // A device limit below 4 could never be met, because the loop does not go under 4 on either
    // side.
    if (GetDeviceCaps().maxRenderbufferSize <= 3)
    {
        ReportError(*this, "RenderTexture.Create failed: maxRenderTextureSize is too small");
        return false;
    }
    // Halving stops at 4 x 4: a device that refuses for another reason
    // would otherwise never end the loop.
    while (!device.SupportsRenderTextureSize(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        if (m_Width <= kMinimumReducedSide && m_Height <= kMinimumReducedSide)
        {
            ReportError(*this, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        m_Width = std::max(m_Width / 2, kMinimumReducedSide);
        m_Height = std::max(m_Height / 2, kMinimumReducedSide);
    }
    return true;
}

// Validates the description, settles mips and sample count, decides which surface receives which
// texture ID, and then creates the surfaces. Calling it on a created texture succeeds without
// doing anything. The checks before surface creation return with no surface allocated.
bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    const DeviceCaps& caps = GetDeviceCaps();
    if (!caps.supportsRenderTextures)
        return false;
    if (m_Width < 1 || m_Height < 1)
    {
        ReportError(*this, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    // Checked before the size reduction, which treats both sides alike and so keeps a valid cube
    // square.
    if (m_Dimension == kDimensionCube &&
        (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ReportError(*this, "RenderTexture.Create failed: cube maps must be power of two and width "
                           "must match height");
        return false;
    }
    if (!ReduceSizeForDevice())
        return false;
    // The validity test comes first because the format indexes the support table.
    if (!IsValidRTFormat(m_ColorFormat) || !caps.renderTextureFormatSupported[m_ColorFormat])
    {
        ReportError(*this, "RenderTexture.Create failed: format unsupported.");
        return false;
    }
    // Computed after the reduction, so it describes the size that will really be created; the mip
    // decision below uses it too.
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    if (caps.npotRenderTextureSupport == 0 && !powerOfTwo)
    {
        ReportError(*this, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (m_Dimension == kDimensionCube &&
        (!caps.supportsCubemapRenderTextures || IsDepthRTFormat(m_ColorFormat)))
    {
        ReportError(*this, "RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    if (m_Dimension == kDimension3D && (!caps.has3DTextures || !caps.supports3DRenderTextures))
    {
        ReportError(*this, "RenderTexture.Create failed: volume texture not supported.");
        return false;
    }

    const bool nativeDepth = IsNativeDepth(m_ColorFormat, caps);
    // The depth surface is the texture itself for these formats, so it cannot be absent. The new
    // format is stored in the description and has to be set before the sample count is chosen,
    // which reads it.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        ReportLogMessage("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a "
                         "depth buffer. Changing to a 16 bit depth buffer.",
                         0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        m_DepthFormat = kDepthFormat16;
    }
    // A local decision: m_MipMap keeps the requested value, while the surfaces and the final mip
    // count follow this one.
    bool mips = m_MipMap && caps.supportsRenderTextureMipmaps &&
                !(m_Dimension == kDimensionCube && caps.noCubemapRenderTextureMips) &&
                !(m_Dimension == kDimension3D && caps.no3DRenderTextureMips) && powerOfTwo;
    const RenderTextureFormat deviceFormat = ResolveDeviceFormat(m_ColorFormat);
    int samples = ChooseSampleCount(m_AntiAliasing, deviceFormat, m_DepthFormat, m_SRGB, caps);
    // Multisampling is used for plain 2D textures only. Multisampled surfaces in turn get no mip
    // chain, so this must be settled before the mip flag is built.
    if (m_Dimension != kDimension2D)
        samples = 1;
    if (samples >= 2)
        mips = false;

    // Without automatic resolve the device needs two color surfaces: a multisampled one to draw
    // into and a single-sampled one that shaders read.
    const bool separateResolve = samples >= 2 && !caps.hasAutoMultisampleResolve;
    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    m_DepthIsTexture = false;
    if (nativeDepth)
    {
        // A single-sampled native depth texture is read through m_TextureID, so the depth surface
        // takes that ID and the color surface is made with ID 0.
        depthID = samples == 1 ? m_TextureID : 0;
    }
    else
    {
        // m_TextureID goes to the surface that is sampled. With a separate resolve that is the
        // resolve target, and the multisampled surface keeps ID 0.
        if (separateResolve)
            resolveID = m_TextureID;
        else
            colorID = m_TextureID;
        // Depth can be sampled beside color only for a single-sampled 2D texture with a depth
        // buffer, on a device that allows it. m_DepthIsTexture records the choice for registration
        // below and for ApplySettings.
        if (m_Dimension == kDimension2D && samples == 1 && m_DepthFormat != kDepthFormatNone &&
            caps.hasSampleableDepthOfColorRT && !caps.noDepthTextureForColorRT)
        {
            depthID = m_DepthTextureID;
            m_DepthIsTexture = true;
        }
    }

    std::uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    // The color surface is still created for a native depth format, since success below requires
    // both surfaces; the flag tells the device that it holds nothing.
    if (nativeDepth)
        colorFlags |= kSurfaceCreateNeverUsed;
    GfxDevice& device = GetGfxDevice();
    m_ColorSurface = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples,
                                                     m_VolumeDepth, m_Dimension, deviceFormat,
                                                     colorFlags);
    if (separateResolve)
        m_ResolvedColorSurface = device.CreateRenderColorSurface(
            resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, deviceFormat,
            colorFlags | kSurfaceResolveTarget);

    std::uint32_t depthFlags = 0;
    if (m_DepthSurfaceFlag)
        depthFlags |= kSurfaceDepthOption;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= kSurfaceCreateShadowmap;
    // Same idea for depth: a texture without a depth buffer still gets a depth surface object,
    // marked as unused.
    if (m_DepthFormat == kDepthFormatNone && depthID == 0)
        depthFlags |= kSurfaceCreateNeverUsed;
    m_DepthSurface = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples,
                                                     m_Dimension, m_DepthFormat, depthFlags);
    // One of the two may have been created, so the failure path tears down what exists before
    // returning.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ReportError(*this, "RenderTexture.Create failed");
        DestroySurfaces();
        m_DepthIsTexture = false;
        return false;
    }

    // The amount is remembered so that DestroySurfaces subtracts exactly what was added here.
    m_RegisteredMemory = static_cast<std::int64_t>(GetMemoryFootprint());
    device.AddRenderTextureMemory(m_RegisteredMemory);
    RegisterTextureID(m_TextureID, this);
    if (m_DepthIsTexture)
        RegisterTextureID(m_DepthTextureID, this);
    if (m_CreatedFromScript)
    {
        device.SetRenderSurfaceHint(m_ColorSurface, 2, ~std::uint32_t(3));
        device.SetRenderSurfaceHint(m_DepthSurface, 2, ~std::uint32_t(3));
    }
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    // Replaces the mip count derived from the request with the one actually created. A mipmapped
    // texture that ended up multisampled has one level.
    UpdateTexelSizeAndMips(mips);
    ApplySettings();
    return true;
}

// Frees the surfaces but keeps the description and the place in the list, so Create can be called
// again.
void RenderTexture::Release()
{
    GfxDevice& device = GetGfxDevice();
    // Only slot 0 is tested, but all slots are cleared, so that the device keeps no active
    // reference to a texture whose surfaces are about to go.
    if (device.GetActiveRenderTexture(0) == this)
    {
        ReportError(*this, "Releasing render texture that is set to be RenderTexture.active!");
        for (int i = 0; i < GfxDevice::kActiveRenderTextureCount; ++i)
            device.SetActiveRenderTexture(i, nullptr);
    }
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.AddRenderTextureMemory(-m_RegisteredMemory);
    m_RegisteredMemory = 0;
    const RenderTextureCameraServices& cameras = GetRenderTextureCameraServices();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // Cameras are told while the surface still exists, because the hook receives its pointer.
        // The hook is optional and may be null.
        if (cameras.releaseCamerasUsingSurface != nullptr)
            cameras.releaseCamerasUsingSurface(*surface);
        device.DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

// Adjusts the stored settings to what the device and format can do before the base class applies
// them, then repeats them for the depth texture, which has its own ID.
void RenderTexture::ApplySettings()
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    // On OpenGL ES, filtering of half-float and float textures is optional, so without that
    // capability the filter mode is changed to point in the settings themselves.
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        const DeviceCaps& caps = GetDeviceCaps();
        if ((IsHalfOrDepthRTFormat(m_ColorFormat) && !caps.hasHalfFloatFiltering) ||
            (IsFloatRTFormat(m_ColorFormat) && !caps.hasFloatFiltering))
            m_TextureSettings.m_FilterMode = kFilterPoint;
    }
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    Texture::ApplySettings();
    if (m_DepthIsTexture)
        ApplySettingsToID(m_DepthTextureID, HasMipMap());
}

// Setters.

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ReportError(*this, message);
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Stricter than loading, which clamps to 1..8: a count such as 3 is refused here and the old
    // value stays.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ReportError(*this, "Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (!IsValidDepthFormat(format))
    {
        ReportLogMessage("Invalid DepthBufferFormat!", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    // The placeholder is replaced at once, so the tests below and m_ColorFormat see the concrete
    // format.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (!IsValidRTFormat(format))
    {
        ReportLogMessage("Invalid RenderTextureFormat!", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const DeviceCaps& caps = GetDeviceCaps();
    // Evaluated for the dimension set at this moment. Create tests the same device limits again,
    // which covers a dimension changed afterwards.
    m_MipMap = mipMap && caps.supportsRenderTextureMipmaps &&
               !(m_Dimension == kDimensionCube && caps.noCubemapRenderTextureMips) &&
               !(m_Dimension == kDimension3D && caps.no3DRenderTextureMips);
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // Manual generation is refused for a mipmapped texture with a depth buffer: the request is
    // turned back to automatic with a warning, and the setter carries on.
    if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate)
    {
        ReportLogMessage("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
                         0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        generate = true;
    }
    if (RefuseWhenCreated(
            "Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGB(bool sRGB)
{
    // A request for sRGB is dropped without a report when the active color space is not 1 or the
    // format is the device's default HDR format.
    sRGB = sRGB && ShaderServices::GetActiveColorSpace() == 1 &&
           m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = sRGB;
}

void RenderTexture::SetDimension(int dimension)
{
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    // m_MipMap is not re-evaluated here, so a caller that also wants mips checked against the new
    // dimension sets the dimension first.
    m_Dimension = dimension;
}

// The process-wide list.

void RenderTexture::LinkFirst()
{
    // Expects an unlinked texture. In an empty list it becomes both newest and oldest.
    m_Older = s_Newest;
    m_Newer = nullptr;
    if (s_Newest != nullptr)
        s_Newest->m_Newer = this;
    s_Newest = this;
    if (s_Oldest == nullptr)
        s_Oldest = this;
    m_Linked = true;
}

void RenderTexture::Unlink()
{
    if (!m_Linked)
        return;
    // A missing neighbour means this texture is an end of the list, so the end pointer moves
    // instead. Removing the only element sets both ends to null.
    if (m_Older != nullptr)
        m_Older->m_Newer = m_Newer;
    else
        s_Oldest = m_Newer;
    if (m_Newer != nullptr)
        m_Newer->m_Older = m_Older;
    else
        s_Newest = m_Older;
    m_Older = m_Newer = nullptr;
    m_Linked = false;
}

RenderTexture* RenderTexture::GetFirstInList()
{
    // "First" is the oldest texture, although LinkFirst inserts at the newest end; a walk from
    // here goes on through m_Newer.
    return s_Oldest;
}

void RenderTexture::ReleaseAll()
{
    // Clears the active target first, because Release reports an error for a texture that is still
    // active.
    SetRenderTextureActive(nullptr, 0, -1, 0);
    for (RenderTexture* texture = s_Oldest; texture != nullptr;)
    {
        // The successor is read before Release runs, so the walk does not depend on the state the
        // texture is left in.
        RenderTexture* next = texture->m_Newer;
        texture->Release();
        texture = next;
    }
}

RenderTexture* NewRenderTextureObject(MemoryLabel label, int afterLoadMode)
{
    RenderTexture* texture = NewObjectOfClass<RenderTexture>(label, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    texture->AllocateInstanceID();
    texture->Reset();
    // The constructor does not link the object; this call does, and it also brings the values left
    // by Reset into range. A texture made without it would be missed by ReleaseAll.
    texture->OnAfterLoad(afterLoadMode);
    return texture;
}
