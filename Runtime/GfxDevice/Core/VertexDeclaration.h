// Vertex layouts: which stream, offset, format and dimension feed each of the
// eight engine channels, the device-owned declaration made from a layout, and
// the cache that makes one declaration per distinct layout.
#pragma once

#include <cstdint>
#include <map>

class VertexBuffer;

// Vertex formats of a channel.
enum VertexChannelFormat : std::uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatByte = 3,
    kVertexFormatUInt32 = 4,
};

// Bytes per component of a format; 0 for an unknown code.
inline int GetVertexFormatSize(int format)
{
    constexpr int kSizes[] = {4, 2, 1, 1, 4};
    return format >= 0 && format < 5 ? kSizes[format] : 0;
}

struct ChannelInfo
{
    std::uint8_t stream = 0;
    std::uint8_t offset = 0;
    std::uint8_t format = 0;
    // 0: channel unused.
    std::uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
};

// 32 bytes, compared byte-wise.
struct VertexChannelLayout
{
    ChannelInfo channels[8];

    bool operator<(const VertexChannelLayout& other) const;
};
static_assert(sizeof(VertexChannelLayout) == 32);

struct VertexStreamSource
{
    VertexBuffer* buffer = nullptr;
    std::uint32_t stride = 0;
};

class VertexDeclaration
{
public:
    explicit VertexDeclaration(const VertexChannelLayout& layout) : m_Layout(layout) {}
    virtual ~VertexDeclaration() = default;

    const VertexChannelLayout& GetLayout() const { return m_Layout; }

private:
    VertexChannelLayout m_Layout;
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The cached declaration, or a new one made and kept.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    // Destroys every declaration in map order and empties the cache.
    void Clear();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<VertexChannelLayout, VertexDeclaration*> m_Declarations;
};
