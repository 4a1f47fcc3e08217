// The vertex channel vocabulary shared by every draw path: component formats and their sizes, the single-stream default layout, and the
// draw record a mesh hands to the device.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstdint>

class IndexBuffer;


constexpr std::uint32_t kTexCoordChannelsMask = 0x78;

// Bytes per component of a format; 0 for an unknown code.
int GetVertexFormatSize(int format);

// Format and dimension of each channel when nothing else is asked for.
struct VertexChannelFormats
{
    std::uint8_t format[kShaderChannelCount];
    std::uint8_t dimension[kShaderChannelCount];
};
const VertexChannelFormats& GetDefaultVertexChannelFormats();

// Writes the masked channels as {stream 0, running offset, format, dimension}
// in channel order, leaving the other records as they are; returns the stride.
std::uint32_t BuildVertexChannelInfo(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo out[kShaderChannelCount]);

constexpr int kMaxMeshBufferStreams = 4;

// What a renderer hands to the device for one mesh draw.
struct MeshBuffers
{
    IndexBuffer* indexBuffer = nullptr;
    std::int32_t vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxMeshBufferStreams];
    VertexDeclaration* vertexDecl = nullptr;
};
