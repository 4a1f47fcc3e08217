/*
 * Manages one owned block together with its path. A non-null data pointer marks a loaded image, a
 * path alone a streamed one.
 */
#include "Runtime/Core/Transfer/ResourceImage.h"

#include "Runtime/Base/Memory/Memory.h"

#include <utility>

// The source is left without a block, so its destructor cannot free the moved one.
ResourceImage::ResourceImage(ResourceImage&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0)),
      m_Path(std::move(other.m_Path))
{
}

ResourceImage& ResourceImage::operator=(ResourceImage&& other) noexcept
{
    // Self-assignment would otherwise free the block before taking it.
    if (this != &other)
    {
        Reset();
        m_Data = std::exchange(other.m_Data, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
        m_Path = std::move(other.m_Path);
    }
    return *this;
}

std::uint8_t* ResourceImage::Allocate(std::size_t size, const char* path)
{
    // Size 0 still gets a block, so that a loaded empty image differs from a
    // streamed one.
    void* block = MemoryAllocateWithOptions(size, 16, kMemResource,
                                            kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (block == nullptr)
        return nullptr;
    // The old block goes only after the new one exists, so a failed allocation leaves the image
    // unchanged.
    Reset();
    m_Data = static_cast<std::uint8_t*>(block);
    m_Size = size;
    m_Path = path != nullptr ? path : "";
    return m_Data;
}

void ResourceImage::AssignStreamed(const char* path)
{
    Reset();
    m_Path = path != nullptr ? path : "";
}

void ResourceImage::Reset()
{
    if (m_Data != nullptr)
        MemoryFree(m_Data, kMemResource);
    m_Data = nullptr;
    m_Size = 0;
    m_Path.clear();
}
