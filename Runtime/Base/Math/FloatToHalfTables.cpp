#include "Runtime/Base/Math/FloatToHalfTables.h"

#include <bit>

namespace
{
std::uint16_t ConvertWithTables(const FloatToHalfTables& tables, float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = (bits >> 23) & 255;
    return std::uint16_t(tables.m_Base[exponent] | ((bits >> 16) & 0x8000) |
                         ((bits & 0x7FFFFF) >> tables.m_Shift[exponent]));
}

FloatToHalfTables MakeSharedTables()
{
    FloatToHalfTables tables{};
    BuildFloatToHalfTables(tables);
    return tables;
}
} // namespace

void BuildFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int i = 0; i < 256; ++i)
    {
        const int e = i - 127;
        std::uint16_t base;
        std::uint8_t shift;
        if (e < -24)
        {
            // Too small for a half subnormal: flush to (signed) zero.
            base = 0;
            shift = 24;
        }
        else if (e < -14)
        {
            // Half subnormals: the implicit bit shifts into the mantissa.
            base = std::uint16_t(0x0400 >> (-e - 14));
            shift = std::uint8_t(-e - 1);
        }
        else if (e <= 15)
        {
            base = std::uint16_t((e + 15) << 10);
            shift = 13;
        }
        else if (e < 128)
        {
            // Overflow: infinity.
            base = 0x7C00;
            shift = 24;
        }
        else
        {
            // Infinity and NaN keep the top mantissa bits, so a NaN stays a NaN.
            base = 0x7C00;
            shift = 13;
        }
        tables.m_Base[i] = base;
        tables.m_Shift[i] = shift;
    }
    tables.m_Ready = 1;
}

void FloatToHalf(FloatToHalfTables& converter, const float* in, std::uint16_t* out)
{
    if (converter.m_Ready == 0)
        BuildFloatToHalfTables(converter);
    *out = ConvertWithTables(converter, *in);
}

std::uint16_t FloatToHalf(float value)
{
    // A function-local constant: built under the language's initialisation
    // guard, so concurrent first calls are safe and start-up order is moot.
    static const FloatToHalfTables s_Tables = MakeSharedTables();
    return ConvertWithTables(s_Tables, value);
}
