#include "Runtime/Meshes/VertexData/VertexData.h"

int GetVertexFormatSize(int format)
{
    static constexpr int kSizes[] = {4, 2, 1, 1, 4};
    return format >= 0 && format < 5 ? kSizes[format] : 0;
}

const VertexChannelFormats& GetDefaultVertexChannelFormats()
{
    static constexpr VertexChannelFormats kDefaults = {
        {kVertexFormatFloat, kVertexFormatFloat, kVertexFormatColor, kVertexFormatFloat,
         kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat},
        {3, 3, 4, 2, 2, 2, 2, 4}};
    return kDefaults;
}

std::uint32_t BuildVertexChannelInfo(std::uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo out[kShaderChannelCount])
{
    std::uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        ChannelInfo& info = out[channel];
        info.stream = 0;
        info.offset = static_cast<std::uint8_t>(offset);
        info.format = formats.format[channel];
        info.dimension = formats.dimension[channel];
        offset += static_cast<std::uint32_t>(GetVertexFormatSize(info.format)) * info.dimension;
    }
    return offset;
}
