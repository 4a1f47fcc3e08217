// The environment the kit lights systems and probes with: a small cube of
// linear RGBA floats from the scene's ambient source.
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Skybox/Skybox.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <cstring>

namespace
{
// ConvertEnvironmentFace compares the active colour space with this value; on any other value it
// linearises the texels it reads.
constexpr int kLinearColorSpace = 1;
// A six-sided sky's pass for each face.
constexpr int kSkyboxFacePasses[6] = {2, 3, 4, 5, 0, 1};

// Writes one colour into every texel of a face. The faces lie one after another, so face 2 of an 8
// x 8 cube starts at float 2 * 8 * 8 * 4 = 512 and takes 256 floats; the buffer must have room for
// all six. The colour goes in as given, so the caller linearises it first.
void FillFace(float* buffer, int resolution, int face, const float rgba[4])
{
    float* texel = buffer + std::size_t(face) * resolution * resolution * 4;
    for (int i = 0; i < resolution * resolution; ++i, texel += 4)
        std::memcpy(texel, rgba, 4 * sizeof(float));
}
} // namespace

namespace
{
// The sky drawn around the origin into each face of an r x r target and read
// back as floats (or bytes where half floats cannot be rendered).
bool CaptureSkybox(Orvix::Material& material, float intensity, int r, float* buffer)
{
    if (!CanBindMultipleRenderTargets())
        return false;
    GfxDevice& device = GetGfxDevice();
    // EndFrame is called only when the frame was begun here; a capture made inside a running frame
    // must leave that frame open for its owner.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (!device.IsInsideFrame())
        return false;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The same flag picks the target's format and the image's, so the readback arrives in one of
    // the two layouts ConvertEnvironmentFace accepts.
    const bool half = GetDeviceCaps().renderTextureFormatSupported[kRTFormatColorHalf4];
    RenderTexture* target =
        pool != nullptr
            ? pool->Acquire(r, r, kDepthFormatNone, half ? kRTFormatColorHalf4 : kRTFormatColor8888,
                            0, kRTReadWriteLinear, 1)
            : nullptr;
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    Image image(r, r, half ? kTexFormatARGBFloat : kTexFormatARGB32);
    // If the bind fails, the loop below runs zero times but control still reaches the clean-up, so
    // the target returns to the pool and a frame begun here is ended.
    bool ok = SetRenderTextureActive(target, 0, 0, 0);
    {
        SavedDeviceMatrices saved(device);
        device.SetUserBackfaceMode(true);
        Matrix4x4f projection;
        // Ninety degrees at an aspect of 1 covers exactly one cube face, so the six views together
        // cover every direction once.
        projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device.SetProjectionMatrix(projection);
        SetupSkyboxLighting(device);
        SetBuiltinVectorByName(device.GetBuiltinParamValues(), "_LightColor0",
                               Vector4f(0, 0, 0, 0));
        Matrix4x4f identity;
        identity.SetIdentity();
        // A material with exactly six passes is drawn as a six-sided sky, one pass per face
        // through the table: +X takes pass 2, +Z pass 0. Other materials are drawn whole for each
        // view.
        const bool sixPasses = material.GetPassCount() == 6;
        for (int face = 0; ok && face < 6; ++face)
        {
            device.SetViewMatrix(GetEnvironmentFaceView(face));
            device.SetWorldMatrix(identity);
            device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            if (sixPasses)
                DrawSkyboxFace(material, kSkyboxFacePasses[face]);
            else
                DrawSkyboxSphere(material);
            // Each face is converted before the next one overwrites the target and the image. A
            // failed readback ends the loop; faces already written stay in the buffer, and the
            // false result keeps the caller from sending it.
            ok = device.ReadbackImage(image, 0, 0, r, r, 0, 0);
            if (ok)
                EnlightenRuntimeManager::ConvertEnvironmentFace(buffer, r, intensity, image, face);
        }
        device.SetUserBackfaceMode(false);
    }
    // Unbound before the release, so that the pool does not get back a target that is still
    // active.
    SetRenderTextureActive(nullptr, 0, 0, 0);
    pool->Release(target);
    if (beganFrame)
        device.EndFrame();
    return ok;
}
} // namespace

Matrix4x4f GetEnvironmentFaceView(int face)
{
    // The camera looks along its negative z axis, so the third row is the opposite of the face's
    // direction: +X has (-1, 0, 0) there, +Y has (0, -1, 0).
    static constexpr float kAxes[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    Matrix4x4f view;
    view.SetIdentity();
    if (face < 0 || face > 5)
        return view;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = kAxes[face][row][column];
    return view;
}

void EnlightenRuntimeManager::FreeEnvironmentBuffer()
{
    if (m_EnvironmentBuffer != nullptr)
        MemoryFree(m_EnvironmentBuffer, kMemGI);
    // The size is reset with the pointer because RefreshEnvironmentLighting allocates only when
    // the recorded size differs from the one it needs.
    m_EnvironmentBuffer = nullptr;
    m_EnvironmentBufferSize = 0;
}

void EnlightenRuntimeManager::RefreshEnvironmentLighting()
{
    if (m_UpdateManager == nullptr)
        return;
    const GISettings gi = GetCurrentGISettings();
    // Without baked lightmaps the environment is captured whatever its mode; with them, only in
    // mode 0 with real-time lightmaps on. In the remaining cases the default hash stands for no
    // environment. It equals the initial m_LastEnvironmentHash, so nothing is sent until a first
    // capture is wanted.
    const bool captured = (gi.m_EnvironmentLightingMode == 0 && gi.m_EnableRealtimeLightmaps) ||
                          !gi.m_EnableBakedLightmaps;
    const Hash128 hash = captured ? ComputeEnvironmentHash() : Hash128();
    if (hash == m_LastEnvironmentHash)
        return;

    bool sent = false;
    if (hash != Hash128())
    {
        const int r = kEnvironmentResolution;
        // 96 bytes per texel of a face: 6 faces of 4 floats of 4 bytes. Resolution 8 needs 64 * 96
        // = 6144 bytes.
        const std::size_t size = std::size_t(r) * r * 96;
        if (m_EnvironmentBufferSize != size)
        {
            FreeEnvironmentBuffer();
            m_EnvironmentBuffer =
                static_cast<float*>(MemoryAllocate(size, kMemGI, 16, __FILE__, __LINE__));
            // A failed allocation records size 0, so the next changed hash tries to allocate
            // again.
            m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? size : 0;
        }
        if (m_EnvironmentBuffer != nullptr && CaptureEnvironment(r, m_EnvironmentBuffer))
        {
            m_UpdateManager->EnqueueSetEnvironment(m_EnvironmentId, std::uint32_t(r),
                                                   m_EnvironmentBuffer);
            sent = true;
        }
    }
    // Reached when no environment is wanted and also when the allocation or the capture failed, so
    // a partly written buffer is not handed over.
    if (!sent)
        m_UpdateManager->EnqueueClearEnvironment(m_EnvironmentId);
    m_UpdateManager->EnqueueEnvironmentChanged(m_EnvironmentId);
    // Stored whether or not an environment was sent, so each change of the hash costs one capture
    // and not one per frame.
    m_LastEnvironmentHash = hash;
}

bool EnlightenRuntimeManager::CaptureEnvironment(int resolution, float* buffer)
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr || buffer == nullptr || resolution <= 0)
        return false;
    // Once a material is set, its capture's result is final: on failure no flat colour takes its
    // place, and the caller clears the environment.
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox)
        if (Orvix::Material* skybox = settings->m_SkyboxMaterial)
            return CaptureSkybox(*skybox, settings->m_AmbientIntensity, resolution, buffer);
    if (settings->m_AmbientMode == RenderSettings::kAmbientTrilight)
    {
        const ColorRGBA32 sky = ConvertColorToRGBA32(GetAmbientSkyColorScaled());
        const ColorRGBA32 equator = ConvertColorToRGBA32(GetAmbientEquatorColorScaled());
        const ColorRGBA32 ground = ConvertColorToRGBA32(GetAmbientGroundColorScaled());
        // In face order: the sky colour fills +Y, the ground colour -Y and the equator colour the
        // four sides.
        const ColorRGBA32* faces[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
        dynamic_array<std::uint8_t> texels(kMemTempAlloc);
        texels.resize(std::size_t(resolution) * resolution * 4, 0);
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBA32& c = *faces[face];
            for (std::size_t i = 0; i < texels.size(); i += 4)
            {
                // ARGB32 byte order.
                texels[i] = c.a;
                texels[i + 1] = c.r;
                texels[i + 2] = c.g;
                texels[i + 3] = c.b;
            }
            const ImageReference image(resolution, resolution, resolution * 4, kTexFormatARGB32,
                                       texels.data());
            // The colours are already scaled, so the intensity is 1 and the conversion only
            // linearises them where the colour space asks for it.
            ConvertEnvironmentFace(buffer, resolution, 1.0f, image, face);
        }
        return true;
    }
    // Flat (and a skybox mode without a material): the scaled sky colour,
    // linearised whatever the colour space.
    const ColorRGBAf sky = GetAmbientSkyColorScaled();
    const float rgba[4] = {GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g),
                           GammaToLinearSpace(sky.b), sky.a};
    for (int face = 0; face < 6; ++face)
        FillFace(buffer, resolution, face, rgba);
    return true;
}

void EnlightenRuntimeManager::ConvertEnvironmentFace(float* buffer, int resolution, float intensity,
                                                     const ImageReference& image, int face)
{
    const TextureFormat format = image.GetFormat();
    // Unsuitable input is not reported to the caller. A larger image is accepted, but only its
    // first resolution rows and columns are read.
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || !image.HasData() ||
        image.GetWidth() < resolution || image.GetHeight() < resolution || face < 0 || face > 5)
        return;
    // The intensity is linearised in both colour spaces, unlike the texels, which are taken as
    // they are in linear space.
    const float k = GammaToLinearSpace(intensity);
    const bool linearise = ShaderServices::GetActiveColorSpace() != kLinearColorSpace;
    float* out = buffer + std::size_t(face) * resolution * resolution * 4;
    for (int y = 0; y < resolution; ++y)
    {
        const std::uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < resolution; ++x, out += 4)
        {
            float rgb[3];
            // Both layouts put alpha first, so the colour starts 4 bytes into a 16-byte float
            // texel and 1 byte into a 4-byte one. Bytes are multiplied by 1/255: 255 becomes 1 and
            // 51 becomes 0.2. The source alpha is not used.
            if (format == kTexFormatARGBFloat)
                std::memcpy(rgb, row + std::size_t(x) * 16 + 4, sizeof(rgb));
            else
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[std::size_t(x) * 4 + 1 + c]) * 0.003921569f;
            for (int c = 0; c < 3; ++c)
                out[c] = k * (linearise ? GammaToLinearSpace(rgb[c]) : rgb[c]);
            out[3] = 1.0f;
        }
    }
}
