// A companion resource image of a serialized file: the bytes of the file's
// ".resG" or ".res" companion read whole into memory, or, for the streamed
// ".resS", only its path. Object data refers to image bytes by offset. The
// image owns its block (16-byte aligned, label Resource). Move-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ResourceImage
{
public:
    ResourceImage() = default;
    ~ResourceImage() { Reset(); }
    ResourceImage(ResourceImage&& other) noexcept;
    ResourceImage& operator=(ResourceImage&& other) noexcept;
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // A loaded image of size bytes (label Resource, contents unset) for the
    // caller to fill; null when the memory layer refused. Size 0 still makes
    // a loaded (empty) image.
    std::uint8_t* Allocate(std::size_t size, const char* path);
    // A streamed image: the path only, no data.
    void AssignStreamed(const char* path);
    // Frees the block and forgets the path.
    void Reset();

    const std::uint8_t* GetData() const { return m_Data; }
    std::size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }
    bool HasData() const { return m_Data != nullptr; }

private:
    std::uint8_t* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::string m_Path;
};

// Images 0, 1 and 2 of a file: ".resG", ".res" and ".resS".
constexpr int kResourceImageCount = 3;
struct ResourceImageSet
{
    ResourceImage images[kResourceImageCount];
};
