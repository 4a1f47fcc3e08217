// The recording device for benchmarks that draw meshes: it hands out index
// buffers and one vertex declaration per layout, which the plain recording
// device of the tests does not.
#pragma once

#include "tests/Support/RecordingGfxDevice.h"

#include <memory>
#include <vector>

class IndexBufferBenchDevice : public RecordingGfxDevice
{
public:
    IndexBuffer* CreateIndexBuffer() override
    {
        auto* buffer = new IndexBuffer();
        LinkIndexBuffer(*buffer);
        return buffer;
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override
    {
        UnlinkIndexBuffer(*buffer);
        delete buffer;
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};
