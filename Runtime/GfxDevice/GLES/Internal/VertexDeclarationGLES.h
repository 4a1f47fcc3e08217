// Vertex declarations of the GLES device (one per distinct channel layout)
// and the attribute set-up before a draw: each shader input the program
// uses gets its GL attribute location fed from the channel bound to it.
#pragma once

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

class ChannelAssigns;
class GfxDeviceGLES;

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    using VertexDeclaration::VertexDeclaration;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The GL attribute location of a shader input slot (-1: none), and whether
// it reads normalised values.
int GetAttributeLocationForInput(int inputSlot, bool& normalized);

// Enables and points every attribute the bindings use, marks the streams'
// buffers used, and disables the other locations except 0. Channels the
// layout names with a stream index equal to the stream count are missing
// from the mesh: they read the device's default vertex data when
// defaultVertexCount > 0 and stay disabled otherwise.
void SetupVertexAttributes(GfxDeviceGLES& device, const ChannelAssigns& bindings,
                           const VertexChannelLayout& layout, const VertexStreamSource* streams,
                           int firstVertex, int streamCount, int defaultVertexCount);
