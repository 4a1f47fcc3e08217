// Index and vertex buffers a device creates for its callers. Every buffer is
// linked into its device's list from creation to deletion, so the device can
// walk them (reloads, statistics); the links are plain pointer splices.
#pragma once

#include <cstddef>
#include <cstdint>

class GfxBufferListNode
{
public:
    GfxBufferListNode() = default;
    GfxBufferListNode(const GfxBufferListNode&) = delete;
    GfxBufferListNode& operator=(const GfxBufferListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    GfxBufferListNode* GetNext() const { return m_Next; }

    // A node in one circular list at a time; a head is a node linked to itself.
    void MakeHead() { m_Prev = m_Next = this; }
    void InsertBefore(GfxBufferListNode& position);
    void RemoveFromList();

private:
    GfxBufferListNode* m_Prev = nullptr;
    GfxBufferListNode* m_Next = nullptr;
};

// Usage hints of buffer updates.
enum GfxBufferUsage : std::int32_t
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
    kGfxBufferUsageStream = 2,
};

class GfxBuffer : public GfxBufferListNode
{
public:
    virtual ~GfxBuffer() = default;

    std::size_t GetSizeBytes() const { return m_SizeBytes; }

protected:
    std::size_t m_SizeBytes = 0;
};

class IndexBuffer : public GfxBuffer
{
};

class VertexBuffer : public GfxBuffer
{
};
