// Vertex declarations and the attribute set-up of the GLES device.
#include "Runtime/GfxDevice/GLES/Internal/VertexDeclarationGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <algorithm>

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    // The caller owns the result and gives it back through DestroyVertexDeclaration.
    return new VertexDeclarationGLES(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

// Maps a shader input slot to a GL attribute location, or -1 when it has none. Slots 0 to 2 keep
// their number, 3 has no location, 4 to 11 become 3 to 10, and from 12 on the count starts again
// at 0, so slot 13 gives 1.
int GetAttributeLocationForInput(int inputSlot, bool& normalized)
{
    normalized = false;
    if (inputSlot < 0 || inputSlot >= kMaxShaderInputs || inputSlot == 3)
        return -1;
    if (inputSlot <= 2)
    {
        normalized = inputSlot == 1; // colour
        return inputSlot;
    }
    if (inputSlot <= 11)
        return inputSlot - 1; // texture coordinates 0..7
    normalized = true; // generic inputs
    return inputSlot - 12;
}

void SetupVertexAttributes(GfxDeviceGLES& device, const ChannelAssigns& bindings,
                           const VertexChannelLayout& layout, const VertexStreamSource* streams,
                           int firstVertex, int streamCount, int defaultVertexCount)
{
    GLApiLayer& api = device.GetApi();
    const int maxAttributes = std::min(static_cast<int>(kGLMaxVertexAttributes), api.Caps().gles.maxVertexAttribs);
    const std::uint32_t mask = bindings.GetTargetMap();
    std::uint32_t enabled = 0;
    // Stops as soon as no higher bit is left in the mask.
    for (int slot = 0; slot < kMaxShaderInputs && (mask >> slot) != 0; ++slot)
    {
        if ((mask & (1u << slot)) == 0)
            continue;
        const int channel = bindings.GetSourceForTarget(slot);
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        // A stream index equal to streamCount is allowed: it is one past the caller's streams and
        // stands for the device's default vertex buffer. Dimension 0 means the layout lacks the
        // channel.
        if (info.dimension == 0 || info.stream > streamCount)
            continue;

        const VertexBufferGLES* buffer = nullptr;
        int stride = 0;
        if (info.stream == streamCount)
        {
            if (defaultVertexCount <= 0)
                continue;
            const int defaultSlot = (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
            buffer = static_cast<const VertexBufferGLES*>(device.GetDefaultVertexBuffer(defaultSlot, defaultVertexCount));
            stride = 8;
        }
        else
        {
            buffer = static_cast<const VertexBufferGLES*>(streams[info.stream].buffer);
            stride = static_cast<int>(streams[info.stream].stride);
        }
        // Each skipped channel leaves its bit out of enabled, so the closing loop turns its
        // location off unless another slot sets it.
        if (buffer == nullptr || buffer->GetDataBuffer() == nullptr)
            continue;

        bool normalized = false;
        const int location = GetAttributeLocationForInput(slot, normalized);
        if (location < 0)
        {
            ConsolePrint("Warning: unspecified texcoord bound\n");
            continue;
        }
        if (location >= maxAttributes)
        {
            ConsolePrint("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }

        // A packed colour is read as four components whatever dimension the layout gives.
        const int components = info.format == kVertexFormatColor ? 4 : info.dimension;
        // The UInt32 format decides the kind before the normalized flag is looked at.
        const int kind = info.format == kVertexFormatUInt32 ? 2 : (normalized ? 1 : 0);
        // Moves the start to firstVertex: offset 12, stride 32 and first vertex 10 give 332. A
        // negative firstVertex wraps in 64 bits and still gives the right sum as long as the true
        // offset is not below zero.
        const std::uint64_t offset = info.offset + static_cast<std::uint64_t>(stride) * static_cast<std::int64_t>(firstVertex);
        buffer->GetDataBuffer()->MarkUsed();
        api.SetVertexAttribute(location, buffer->GetGLBuffer(), kind, components, info.format, stride, offset);
        enabled |= 1u << location;
    }
    // Turns off locations that an earlier draw may have left on. Location 0 is not touched here.
    for (int location = 1; location < maxAttributes; ++location)
    {
        if ((enabled & (1u << location)) == 0)
            api.DisableVertexAttribute(location);
    }
}
