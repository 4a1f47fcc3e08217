/*
 * Packs float colours into bytes and repairs gradients read with fewer than two keys of a kind,
 * for the transfer routines of those types.
 */
#include "Runtime/Core/Transfer/TransferMath.h"

namespace
{
std::uint8_t ChannelToByte(float value)
{
    // NaN and values below 0 give 0; values above 1 give 255.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}
} // namespace

ColorRGBA32 PackColorRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(ChannelToByte(color.r), ChannelToByte(color.g), ChannelToByte(color.b),
                       ChannelToByte(color.a));
}

void RepairGradientKeyCounts(Gradient& gradient)
{
    if (gradient.m_NumColorKeys < 2)
    {
        gradient.m_NumColorKeys = 2;
        // Only r, g and b are copied: the alpha in the same key belongs to the alpha keys, which
        // have their own count.
        gradient.m_Keys[1].r = gradient.m_Keys[0].r;
        gradient.m_Keys[1].g = gradient.m_Keys[0].g;
        gradient.m_Keys[1].b = gradient.m_Keys[0].b;
        gradient.m_ColorTimes[0] = 0;
        gradient.m_ColorTimes[1] = 65535;
    }
    if (gradient.m_NumAlphaKeys < 2)
    {
        gradient.m_NumAlphaKeys = 2;
        gradient.m_Keys[1].a = gradient.m_Keys[0].a;
        gradient.m_AlphaTimes[0] = 0;
        gradient.m_AlphaTimes[1] = 65535;
    }
}
