/*
 * Draws mesh renderers through their materials' Meta pass into a temporary render texture, reads
 * the pixels back and hands them over as four-byte RGBA texels. The albedo and emission entry
 * points share one path: render and read back on the device, then either copy the image straight
 * out or grow its borders and halve it on the CPU. Alpha ties the stages together: the target is
 * cleared to alpha 0, and a texel that still has it counts as empty when borders are grown. Shader
 * inputs travel through the global property sheet, so they are written before any material pass is
 * set.
 */
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIAlbedoRendering.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIDebugViews.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Names found on first use: a restarted name registry hands out new ids, so
// a stale index is looked up again.
struct MetaProperties
{
    // x is 1 when the flags ask for UV1, otherwise y is 1; exactly one of the two is set.
    Glintform::FastPropertyName vertexControl;
    // x switches albedo on and y emission; both can be 1 in the same draw.
    Glintform::FastPropertyName fragmentControl;
    Glintform::FastPropertyName oneOverOutputBoost;
    Glintform::FastPropertyName maxOutputValue;
    Glintform::FastPropertyName useLinearSpace;
};

MetaProperties& GetMetaProperties()
{
    static MetaProperties s_Properties;
    // One index answers for all five names because they are initialised together. A name added to
    // the struct must get its Init in this block too.
    if (s_Properties.vertexControl.index == -1)
    {
        s_Properties.vertexControl.Init("orvix_MetaVertexControl");
        s_Properties.fragmentControl.Init("orvix_MetaFragmentControl");
        s_Properties.oneOverOutputBoost.Init("orvix_OneOverOutputBoost");
        s_Properties.maxOutputValue.Init("orvix_MaxOutputValue");
        s_Properties.useLinearSpace.Init("orvix_UseLinearSpace");
    }
    return s_Properties;
}

constexpr int kTexelBytes = 4;
// Two scratch images of up to 64 x 64 texels stay on the stack (32 KB).
constexpr std::size_t kStackScratchTexels = 64 * 64;

Orvix::Material* GetFallbackMaterial()
{
    return Orvix::Material::GetDefaultMaterial();
}

// Additional vertex streams cannot go through the plain mesh draw, so with them the buffers are
// gathered for the channels the pass reads. If that gathering fails, the submesh is skipped
// without a message.
void DrawSubMesh(const ChannelAssigns& channels, Mesh& mesh, Mesh* streams, int subMesh)
{
    if (streams == nullptr)
    {
        DrawMeshNowSubset(channels, mesh, subMesh);
        return;
    }
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), streams, false))
        DrawMeshRaw(buffers, mesh, channels, subMesh);
}

void DrawRecord(const GIRendererDrawRecord& record, std::uint32_t metaFlags, int kind,
                Orvix::Material* fallback, int fallbackPass)
{
    // Records carry an instance ID rather than a pointer, so a record whose renderer is not found
    // is skipped and the remaining ones still draw.
    MeshRenderer* renderer = FindMeshRendererByInstanceID(record.rendererInstanceID);
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetCachedMesh();
    const int materialCount = renderer->GetMaterialCount();
    if (mesh == nullptr || materialCount <= 0)
        return;
    Mesh* streams = renderer->GetAdditionalVertexStreams();
    // Set once per record, ahead of the slot loop, since all material slots of a renderer share
    // the same place in the target.
    SetGILightmapST(record.scaleOffset);

    for (int slot = 0; slot < materialCount; ++slot)
    {
        PPtr<Orvix::Material> reference;
        reference.SetInstanceID(renderer->GetMaterial(slot));
        Orvix::Material* material = reference.Get();
        int pass = material != nullptr ? GetMetaPassIndex(*material) : -1;
        // Covers both an unresolved material and one without a Meta pass. Material and pass index
        // are replaced together, because an index means nothing in another material's shader.
        if (pass < 0)
        {
            material = fallback;
            pass = fallbackPass;
        }
        // Reached when the fallback is itself missing or has no Meta pass. Just this slot is given
        // up; the renderer's other slots go on.
        if (material == nullptr || pass < 0)
        {
            ConsolePrint(
                "GI: material does not have Meta pass, and could not find default material. "
                "Object will not be affecting GI.\n");
            continue;
        }
        // Tested after the fallback was chosen, so a slot drawn with the fallback is judged by the
        // fallback's lightmap flags. Albedo draws are not filtered here.
        if (kind == kGIMetaPassEmission &&
            !IsEmissionDrawn(metaFlags, material->GetLightmapFlags()))
            continue;
        const Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        // The global state passed in holds what SetMetaPassProperties wrote. A null result means
        // there are no channels to draw with, and the slot is left out; the submesh number is
        // looked up because it need not equal the slot.
        const ChannelAssigns* channels = material->SetPass(pass, GetGlobalShaderState(), subShader);
        if (channels != nullptr)
            DrawSubMesh(*channels, *mesh, streams, renderer->GetSubMeshIndex(slot));
    }
}

// The destination must hold the final size at four bytes a texel. Without post-processing that is
// width x height; with it, each downsample step halves both sides, so 64 x 64 with two steps needs
// 16 x 16 x 4 = 1024 bytes. When false is returned the destination was not written.
bool RenderForGI(int kind, int width, int height, const GIRendererDrawRecord* records,
                 std::size_t count, std::uint8_t* destination, int downsampleSteps,
                 int dilationPasses, std::uint32_t metaFlags, bool postProcess,
                 const std::uint32_t* idMap)
{
    if (destination == nullptr)
    {
        ReportLogMessage("The GI meta pass needs a destination", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return false;
    }
    Image image;
    if (!RenderMetaPassToImage(kind, width, height, records, count, metaFlags, image))
        return false;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kTexelBytes;
    if (postProcess)
        PostProcessGIImage(image, downsampleSteps, dilationPasses, destination, idMap);
    else
        std::memcpy(destination, image.GetImageData(), bytes);
    return true;
}

// Byte / 255 sums of the qualifying neighbours of one empty texel.
bool AverageNeighbours(const std::uint8_t* current, int width, int height, int x, int y,
                       const std::uint32_t* idMap, std::uint8_t* out)
{
    // Without a map the 0 is never compared, and neighbours qualify by alpha alone.
    const std::uint32_t ownID = idMap != nullptr ? idMap[y * width + x] : 0;
    float weighted[3] = {0.0f, 0.0f, 0.0f};
    float alphaSum = 0.0f;
    int qualifying = 0;
    for (int dy = -1; dy <= 1; ++dy)
    {
        const int ny = y + dy;
        if (ny < 0 || ny >= height)
            continue;
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx;
            if ((dx == 0 && dy == 0) || nx < 0 || nx >= width)
                continue;
            const int index = ny * width + nx;
            const std::uint8_t* texel = current + static_cast<std::size_t>(index) * kTexelBytes;
            // Empty texels have no colour to give, and a different id keeps one region's colour
            // from spreading into another.
            if (texel[3] == 0 || (idMap != nullptr && idMap[index] != ownID))
                continue;
            const float alpha = static_cast<float>(texel[3]) / 255.0f;
            for (int c = 0; c < 3; ++c)
                weighted[c] += static_cast<float>(texel[c]) / 255.0f * alpha;
            alphaSum += alpha;
            ++qualifying;
        }
    }
    // The output texel is left as it was, so the caller's buffer must already hold an empty texel
    // there.
    if (qualifying == 0)
        return false;
    // Colour is weighted by alpha. Neighbours with red 200 at alpha 255 and red 100 at alpha 51
    // give (0.784 + 0.392 x 0.2) / 1.2 = 0.719, stored as 183. The divisor cannot be 0, since a
    // qualifying neighbour has alpha of at least 1.
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(weighted[c] / alphaSum * 255.0f);
    // Alpha is the plain mean over the qualifying neighbours, not over all eight: 255 and 51 give
    // 153.
    out[3] = static_cast<std::uint8_t>(alphaSum / static_cast<float>(qualifying) * 255.0f);
    return true;
}
} // namespace

// Bit 1 asks for realtime emission and bit 4 overrules it: flags 1 and 3 pass, 5 does not.
bool IsRealtimeEmissive(std::uint32_t lightmapFlags)
{
    return (lightmapFlags & 1u) != 0 && (lightmapFlags & 4u) == 0;
}

// The same veto by bit 4 applies to bit 2: flags 2 and 3 pass, 6 does not.
bool IsBakedEmissive(std::uint32_t lightmapFlags)
{
    return (lightmapFlags & 2u) != 0 && (lightmapFlags & 4u) == 0;
}

// The request and the material must agree on the same kind. A realtime-only request skips a
// material with flags 2, while flags 3 satisfy either request.
bool IsEmissionDrawn(std::uint32_t metaFlags, std::uint32_t lightmapFlags)
{
    return ((metaFlags & kGIMetaEmissionRealtime) != 0 && IsRealtimeEmissive(lightmapFlags)) ||
           ((metaFlags & kGIMetaEmissionBaked) != 0 && IsBakedEmissive(lightmapFlags));
}

// Searches the active subshader from its last pass down, so the highest index wins if several are
// Meta passes. A missing shader, runtime shader, subshader or pass gives -1, which callers test as
// negative.
int GetMetaPassIndex(Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    const Glintform::ShaderRuntime* runtime =
        shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const Glintform::SubShader* subShader =
        runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return -1;
    for (int pass = subShader->GetPassCount() - 1; pass >= 0; --pass)
    {
        if (subShader->GetPass(pass)->GetLightMode() == kLightModeMeta)
            return pass;
    }
    return -1;
}

// Writes to the global sheet, where the values stay until the next call, so it has to run before
// the materials' SetPass.
void SetMetaPassProperties(std::uint32_t metaFlags, int kind)
{
    Glintform::PropertySheet* globals = GetGlobalShaderState().GetProperties();
    if (globals == nullptr)
        return;
    MetaProperties& names = GetMetaProperties();
    const bool uv1 = (metaFlags & kGIMetaVertexUV1) != 0;
    globals->SetVector(names.vertexControl, uv1 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // An albedo render turns albedo on even if the flag is absent. Emission depends on the flags
    // alone, whatever the kind.
    const bool albedo = (metaFlags & kGIMetaAlbedo) != 0 || kind == kGIMetaPassAlbedo;
    const bool emission = (metaFlags & (kGIMetaEmissionRealtime | kGIMetaEmissionBaked)) != 0;
    globals->SetVector(names.fragmentControl,
                       Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
    // Stored as a reciprocal: a boost of 2 is written as 0.5.
    globals->SetFloat(names.oneOverOutputBoost, 1.0f / GetCurrentGISettings().m_AlbedoBoost);
    globals->SetFloat(names.maxOutputValue, 0.97f);
    globals->SetFloat(names.useLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
}

// Sets no target or matrices; the caller must have them in place. The fallback's pass is looked up
// once here instead of for each record.
void DrawRenderersWithMetaPass(std::uint32_t metaFlags, const GIRendererDrawRecord* records,
                               std::size_t count, int kind)
{
    Orvix::Material* fallback = GetFallbackMaterial();
    const int fallbackPass = fallback != nullptr ? GetMetaPassIndex(*fallback) : -1;
    SetMetaPassProperties(metaFlags, kind);
    for (std::size_t i = 0; i < count; ++i)
        DrawRecord(records[i], metaFlags, kind, fallback, fallbackPass);
}

bool RenderMetaPassToImage(int kind, int width, int height, const GIRendererDrawRecord* records,
                           std::size_t count, std::uint32_t metaFlags, Image& output)
{
    // The pool reads a negative side as a share of the camera's.
    if (width <= 0 || height <= 0 || (count > 0 && records == nullptr))
    {
        ReportLogMessage("The GI meta pass needs a positive size and its records", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return false;
    }
    // Done after the argument check, so rejected arguments leave the output alone. If no target
    // can be acquired later, the output has been resized but holds no picture.
    output.Reformat(width, height, kTexFormatARGB32, true);
    GfxDevice& device = GetGfxDevice();
    // Remembers whether the frame was opened here, so that both the early exit and the normal one
    // end it just in that case.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Emission is stored as computed; albedo follows the colour space.
    const RenderTextureReadWrite readWrite =
        kind == kGIMetaPassEmission ? kRTReadWriteLinear : kRTReadWriteDefault;
    RenderTexture* target =
        pool != nullptr ? pool->Acquire(width, height, kDepthFormatNone,
                                        static_cast<RenderTextureFormat>(0), 0, readWrite, 1)
                        : nullptr;
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    SetRenderTextureActive(target, 0, 0, 0);
    // The zero alpha is what marks texels no draw touched; dilation relies on it.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    bool readBack = false;
    {
        // The block bounds the life of the saved matrices. The inverted-projection flag is kept
        // separately and put back by hand before the block ends.
        SavedDeviceMatrices savedMatrices(device);
        const bool invertProjection = device.GetInvertProjectionMatrix();
        Matrix4x4f ortho;
        // Maps the unit square onto the whole target: with identity view and world matrices, x =
        // 0.25 lands at column 128 of a 512-wide image.
        ortho.SetOrtho(0, 1, 0, 1, -1, 1);
        device.SetProjectionMatrix(ortho);
        device.SetInvertProjectionMatrix(false);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);

        DrawRenderersWithMetaPass(metaFlags, records, count, kind);
        // Again in wireframe, so thin charts get their edge texels; a device
        // without wireframe draws the same again.
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        DrawRenderersWithMetaPass(metaFlags, records, count, kind);
        device.SetWireframe(wireframe);

        // Has to happen while the target is still active and before it goes back to the pool,
        // which may hand it out again.
        readBack = device.ReadbackImage(output, 0, 0, width, height, 0, 0);
        device.SetInvertProjectionMatrix(invertProjection);
    }
    pool->Release(target);
    if (beganFrame)
        device.EndFrame();

    // ARGB as read back becomes RGBA.
    for (int y = 0; y < height; ++y)
    {
        // Rotates left by one byte: 255, 10, 20, 30 becomes 10, 20, 30, 255. This puts alpha at
        // byte 3, where the dilation looks for it.
        std::uint8_t* texel = output.GetRowPtr(y);
        for (int x = 0; x < width; ++x, texel += kTexelBytes)
            std::rotate(texel, texel + 1, texel + kTexelBytes);
    }
    SetRenderTextureActive(nullptr, 0, 0, 0);
    return readBack;
}

bool RenderAlbedoForGI(int width, int height, const GIRendererDrawRecord* records,
                       std::size_t count, std::uint8_t* destination, int downsampleSteps,
                       int dilationPasses, std::uint32_t metaFlags, bool postProcess,
                       const std::uint32_t* idMap)
{
    // Tested before the shared path, which takes the device by reference and needs one that really
    // draws.
    const GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        ReportLogMessage("Error: Global Illumination requires a graphics device to render albedo.",
                         0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    return RenderForGI(kGIMetaPassAlbedo, width, height, records, count, destination,
                       downsampleSteps, dilationPasses, metaFlags, postProcess, idMap);
}

// Makes no device test of its own, so the caller must already have a graphics device.
bool RenderEmissionForGI(int width, int height, const GIRendererDrawRecord* records,
                         std::size_t count, std::uint8_t* destination, int downsampleSteps,
                         int dilationPasses, std::uint32_t metaFlags, bool postProcess,
                         const std::uint32_t* idMap)
{
    return RenderForGI(kGIMetaPassEmission, width, height, records, count, destination,
                       downsampleSteps, dilationPasses, metaFlags, postProcess, idMap);
}

// Grows filled areas by one texel: a lone texel becomes 3 x 3, and 5 x 5 after a second pass. The
// buffers must be separate, otherwise texels filled in this pass would feed their neighbours in
// the same pass. Empty texels without a qualifying neighbour are not written.
void DilateGIImage(const std::uint8_t* current, std::uint8_t* output, int width, int height,
                   const std::uint32_t* idMap)
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * kTexelBytes;
            if (current[offset + 3] != 0)
                std::memcpy(output + offset, current + offset, kTexelBytes);
            else
                AverageNeighbours(current, width, height, x, y, idMap, output + offset);
        }
    }
}

// Averages 2 x 2 blocks, alpha included, so empty texels pull the result down: 255, 255, 0, 0
// gives 127. An odd last row or column is dropped, and the result is packed at the new width.
void DownsampleGIImage(std::uint8_t* texels, int width, int height)
{
    // In place: output texel k is written after every input it reads, and
    // every later read lies past k.
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    const std::size_t row = static_cast<std::size_t>(width) * kTexelBytes;
    for (int y = 0; y < outHeight; ++y)
    {
        for (int x = 0; x < outWidth; ++x)
        {
            const std::uint8_t* a =
                texels + static_cast<std::size_t>(2 * y) * row + 2 * x * kTexelBytes;
            const std::uint8_t* b = a + row;
            std::uint8_t result[kTexelBytes];
            // The sum is computed as int, so four times 255 = 1020 does not wrap before the shift
            // brings it back to 255.
            for (int c = 0; c < kTexelBytes; ++c)
                result[c] = static_cast<std::uint8_t>(
                    (a[c] + a[c + kTexelBytes] + b[c] + b[c + kTexelBytes]) >> 2);
            std::memcpy(texels + (static_cast<std::size_t>(y) * outWidth + x) * kTexelBytes, result,
                        kTexelBytes);
        }
    }
}

void PostProcessGIImage(const ImageReference& image, int downsampleSteps, int dilationPasses,
                        std::uint8_t* destination, const std::uint32_t* idMap)
{
    int width = image.GetWidth();
    int height = image.GetHeight();
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t bytes = texels * kTexelBytes;

    alignas(16) std::uint8_t stackScratch[2 * kStackScratchTexels * kTexelBytes];
    // Declared outside the branch because scratch may point into it until the final copy.
    dynamic_array<std::uint8_t> heapScratch(kMemTempAlloc);
    std::uint8_t* scratch = stackScratch;
    // The limit is on the texel count, not the sides: 128 x 32 still fits the stack, 65 x 64 goes
    // to the heap.
    if (texels > kStackScratchTexels)
    {
        heapScratch.resize(2 * bytes);
        scratch = heapScratch.data();
    }
    std::uint8_t* current = scratch;
    std::uint8_t* other = scratch + bytes;
    // Copied row by row so the scratch is tightly packed whatever the image's row spacing; the
    // later steps assume rows of width x 4 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(current + static_cast<std::size_t>(y) * width * kTexelBytes, image.GetRowPtr(y),
                    static_cast<std::size_t>(width) * kTexelBytes);
    // Dilation skips texels it cannot fill, so these must already read as empty in the first pass.
    std::memset(other, 0, bytes);

    for (int pass = 0; pass < dilationPasses; ++pass)
    {
        DilateGIImage(current, other, width, height, idMap);
        // Later passes need no clearing: a texel still empty now was empty in the older buffer
        // too, since filled texels are always carried over.
        std::swap(current, other);
    }
    // Runs after dilation because the id map is indexed at full size, and so that border blocks
    // average filled texels rather than empty ones.
    for (int step = 0; step < downsampleSteps; ++step)
    {
        DownsampleGIImage(current, width, height);
        width /= 2;
        height /= 2;
    }
    std::memcpy(destination, current, static_cast<std::size_t>(width) * height * kTexelBytes);
}
