// The recording device with index and vertex buffers backed by plain memory:
// writes land in bytes a test or benchmark can read back. Buffers are
// numbered per kind in creation order.
#pragma once

#include "tests/Support/RecordingGfxDevice.h"

#include <cstdint>
#include <vector>

class MemoryBufferGfxDevice : public RecordingGfxDevice
{
public:
    int vertexBuffersCreated = 0;
    int indexBuffersCreated = 0;
    int buffersDeleted = 0;

    // The dynamic buffer's own buffers go while this device still deletes
    // them; the base's destructor would reach only its own no-op deletes.
    ~MemoryBufferGfxDevice() override { DeleteDynamicVBO(); }

    VertexBuffer* CreateVertexBuffer() override
    {
        auto* buffer = new MemoryBuffer<VertexBuffer>(vertexBuffersCreated++);
        LinkVertexBuffer(*buffer);
        return buffer;
    }
    IndexBuffer* CreateIndexBuffer() override
    {
        auto* buffer = new MemoryBuffer<IndexBuffer>(indexBuffersCreated++);
        LinkIndexBuffer(*buffer);
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, int, int, std::size_t size, const void* data,
                            std::uint32_t) override
    {
        Memory(buffer).Respecify(size, data);
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, int, int, std::size_t size, const void* data,
                           std::uint32_t) override
    {
        Memory(buffer).Respecify(size, data);
    }
    // Null for a range outside the buffer.
    void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t size) override
    {
        return Memory(buffer).At(offset, size);
    }
    void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size) override
    {
        return Memory(buffer).At(offset, size);
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        UnlinkVertexBuffer(*buffer);
        delete buffer;
        ++buffersDeleted;
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override
    {
        UnlinkIndexBuffer(*buffer);
        delete buffer;
        ++buffersDeleted;
    }

    template <class Base> static int Id(const Base* buffer) { return Memory(buffer).id; }
    template <class Base> static const std::vector<std::uint8_t>& Bytes(const Base* buffer)
    {
        return Memory(buffer).bytes;
    }

private:
    template <class Base> class MemoryBuffer : public Base
    {
    public:
        explicit MemoryBuffer(int bufferId) : id(bufferId) {}
        void Respecify(std::size_t size, const void* data)
        {
            bytes.assign(size, 0);
            if (data != nullptr)
                bytes.assign(static_cast<const std::uint8_t*>(data),
                             static_cast<const std::uint8_t*>(data) + size);
            this->m_SizeBytes = size;
        }
        void* At(std::size_t offset, std::size_t size)
        {
            return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
        }
        int id;
        std::vector<std::uint8_t> bytes;
    };
    template <class Base> static MemoryBuffer<Base>& Memory(Base* buffer)
    {
        return *static_cast<MemoryBuffer<Base>*>(buffer);
    }
    template <class Base> static const MemoryBuffer<Base>& Memory(const Base* buffer)
    {
        return *static_cast<const MemoryBuffer<Base>*>(buffer);
    }
};
