/*
 * Turns a mesh's channel layout into device vertex declarations and supplies stand-by data for
 * channels a shader wants but the mesh lacks. GetVertexDeclaration trims the request, searches a
 * sorted cache and, on a miss, has BuildDeclarationLayout merge the format's own records, those of
 * an optional second format and default ones. AddDefaultVertexStreams separately appends the
 * default buffers to a draw. Both number default streams after the existing ones, by first use of
 * each buffer kind in ascending channel order.
 */
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclarationEpoch.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <algorithm>

namespace
{
constexpr std::uint32_t kNormalTangentMask =
    (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

bool IsTexCoord(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

// Default buffer kind: 1 serves normal and tangent, 0 everything else.
int DefaultStreamKind(int channel)
{
    // The result also indexes the two-entry arrays defaultStreams and filled, so it has to stay 0
    // or 1.
    return (kNormalTangentMask & (1u << channel)) != 0 ? 1 : 0;
}

std::uint32_t DefaultChannelMask()
{
    return static_cast<std::uint32_t>(GetDeviceCaps().deviceDefaultChannelMask);
}
} // namespace

VertexFormat::VertexFormat(std::uint32_t id, const VertexChannelLayout& layout, bool useRealDevice)
    : m_ID(id), m_AvailableChannels(0), m_Layout(layout), m_UseRealDevice(useRealDevice)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (layout.channels[channel].IsValid())
            m_AvailableChannels |= 1u << channel;
}

VertexFormat::~VertexFormat() = default;

// Counts up to the highest stream used, gaps included: channels in streams 0 and 2 give 3. A
// format without channels still gives 1.
int VertexFormat::GetStreamCount() const
{
    int largest = 0;
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= m_AvailableChannels;
         ++channel)
    {
        if ((m_AvailableChannels & (1u << channel)) != 0)
            largest = std::max<int>(largest, m_Layout.channels[channel].stream);
    }
    return largest + 1;
}

// Stream numbers run in three groups: own, additional, default. If this format uses stream 0 and
// the additional one streams 0 and 1, the latter become 1 and 2 and defaults start at 3.
VertexChannelLayout VertexFormat::BuildDeclarationLayout(std::uint32_t effective,
                                                         const VertexFormat* additional) const
{
    VertexChannelLayout result = {};
    int nextStream = GetStreamCount();

    VertexChannelLayout extra = {};
    if (additional != nullptr)
    {
        // Works on a copy, so shifting the stream numbers leaves the additional format's own
        // layout intact.
        extra = additional->m_Layout;
        for (ChannelInfo& info : extra.channels)
            if (info.IsValid())
                info.stream = static_cast<std::uint8_t>(info.stream + nextStream);
        nextStream += additional->GetStreamCount();
    }

    const std::uint32_t defaultable = DefaultChannelMask();
    int defaultStreams[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= effective; ++channel)
    {
        const ChannelInfo* info = &m_Layout.channels[channel];
        // A channel present in both formats is taken from the additional one.
        if (extra.channels[channel].IsValid())
            info = &extra.channels[channel];
        const bool present = info->IsValid();
        const bool wanted = (effective & (1u << channel)) != 0;

        if (wanted)
        {
            // A real record wins, then the nearest lower texture coordinate, then a default. With
            // only TexCoord0 present, a request for TexCoord0 and TexCoord1 points both at the
            // same data. A channel with none of these stays zeroed.
            if (present)
                result.channels[channel] = *info;
            else if (IsTexCoord(channel) && lastTexCoord != nullptr)
                result.channels[channel] = *lastTexCoord;
            else if ((defaultable & (1u << channel)) != 0)
            {
                // A stream number is taken on first use of a kind. If a one-stream mesh lacks
                // normal, colour and tangent, the normal takes stream 1, the colour stream 2, and
                // the tangent shares stream 1.
                int& stream = defaultStreams[DefaultStreamKind(channel)];
                if (stream < 0)
                    stream = nextStream++;
                ChannelInfo& out = result.channels[channel];
                out.stream = static_cast<std::uint8_t>(stream);
                // Two elements share each 8-byte default vertex: normal at 0 and tangent at 4 in
                // kind 1, colour at 0 and the rest at 4 in kind 0. The stride set in
                // AddDefaultVertexStreams has to match.
                out.offset =
                    channel == kShaderChannelNormal || channel == kShaderChannelColor ? 0 : 4;
                out.format = kVertexFormatColor;
                out.dimension = 4;
            }
        }
        // Runs even for channels not wanted, so an unrequested TexCoord0 can still stand in for a
        // requested TexCoord1.
        if (present && IsTexCoord(channel))
            lastTexCoord = info;
    }
    return result;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(std::uint32_t requested,
                                                      const VertexFormat* additional)
{
    // Texture coordinates survive the trim because they can borrow a lower one. Requests that
    // differ only in dropped bits share one cache entry.
    const std::uint32_t effective =
        requested & (m_AvailableChannels | DefaultChannelMask() | kTexCoordChannelsMask);
    // The mask fills the low half and the additional format's ID the high half: ID 3 with mask
    // 0x0B gives 0x30000000B.
    std::uint64_t key = effective;
    if (additional != nullptr)
        key |= static_cast<std::uint64_t>(additional->m_ID) << 32;
    // The device that made the kept declarations may be gone, or may no
    // longer be the one asked: a declaration (or a device's "none") belongs
    // to the device that made it.
    GfxDevice& device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    const std::uint64_t epoch = GetVertexDeclarationEpoch();
    if (epoch != m_DeclarationEpoch || &device != m_DeclarationDevice)
    {
        m_Declarations.clear();
        m_DeclarationEpoch = epoch;
        m_DeclarationDevice = &device;
    }

    // The position found is also the insertion point on a miss, which keeps the entries sorted. It
    // stays valid because nothing changes m_Declarations in between.
    auto it = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                               [](const auto& entry, std::uint64_t k) { return entry.first < k; });
    if (it != m_Declarations.end() && it->first == key)
        return it->second;

    const VertexChannelLayout layout = BuildDeclarationLayout(effective, additional);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    m_Declarations.insert(it, {key, declaration});
    return declaration;
}

// Appends after the streams already counted in buffers, so the mesh's own streams have to be in
// place first.
void AddDefaultVertexStreams(MeshBuffers& buffers, int vertexCount, std::uint32_t requested,
                             std::uint32_t available)
{
    const std::uint32_t missing = requested & ~available & DefaultChannelMask();
    bool filled[2] = {false, false};
    GfxDevice& device = GetGfxDevice();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int kind = DefaultStreamKind(channel);
        // One buffer serves all channels of its kind: a missing normal and tangent add a single
        // stream.
        if (filled[kind])
            continue;
        filled[kind] = true;
        // The record has four slots; a draw that already fills them gets no more.
        if (buffers.vertexStreamCount >= kMaxMeshBufferStreams)
            return;
        VertexStreamSource& stream = buffers.vertexStreams[buffers.vertexStreamCount++];
        stream.buffer = device.GetDefaultVertexBuffer(kind, vertexCount);
        stream.stride = 8;
    }
}
