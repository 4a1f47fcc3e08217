// Interned vertex layouts. A VertexFormat turns the channels a shader pass needs
// into a device declaration and keeps the answer; the manager makes equal
// layouts share one format for the whole run.
#pragma once

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstdint>
#include <utility>
#include <vector>

class GfxDevice;
struct MeshBuffers;

class VertexFormat
{
public:
    VertexFormat(std::uint32_t id, const VertexChannelLayout& layout, bool useRealDevice);
    ~VertexFormat();
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    std::uint32_t GetID() const { return m_ID; }
    std::uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const VertexChannelLayout& GetLayout() const { return m_Layout; }
    std::size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

    // The declaration for the requested channels, this format's streams first,
    // then the additional format's (when given), then default streams.
    VertexDeclaration* GetVertexDeclaration(std::uint32_t requestedChannels,
                                            const VertexFormat* additional = nullptr);
    int GetStreamCount() const;

    // The layout handed to the device for an effective channel mask.
    VertexChannelLayout BuildDeclarationLayout(std::uint32_t effectiveChannels,
                                               const VertexFormat* additional) const;

private:
    std::uint32_t m_ID;
    std::uint32_t m_AvailableChannels;
    VertexChannelLayout m_Layout;
    // Sorted by key: effective mask | additional format's ID << 32.
    std::vector<std::pair<std::uint64_t, VertexDeclaration*>> m_Declarations;
    // The declaration epoch and the device the list was filled in and for;
    // a newer epoch or another device empties it.
    std::uint64_t m_DeclarationEpoch = 0;
    const GfxDevice* m_DeclarationDevice = nullptr;
    bool m_UseRealDevice;
};

// Appends the device's default streams for the requested channels that are
// missing and that the device can default: one shared by normal and tangent,
// one for the other channels, in the order the declaration numbers them.
void AddDefaultVertexStreams(MeshBuffers& buffers, int vertexCount,
                             std::uint32_t requestedChannels, std::uint32_t availableChannels);
