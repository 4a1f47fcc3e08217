#include "Runtime/Base/Math/FloatToHalfTables.h"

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
