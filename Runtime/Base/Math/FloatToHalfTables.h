// The truncating float-to-half converter and its lookup tables, one set per
// converter instance. Indexed by the float's 8-bit biased exponent e:
//   half = base[e] | (bits >> 16 & 0x8000) | (mantissa >> shift[e])
// which truncates the mantissa (no rounding). The converter builds the tables
// on first use, when m_Ready is 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct FloatToHalfTables
{
    std::uint16_t m_Base[256]; // bytes 0-511
    std::uint8_t m_Shift[256]; // bytes 512-767
    std::uint8_t m_Ready;      // byte 768
};

static_assert(offsetof(FloatToHalfTables, m_Shift) == 512, "table layout");
static_assert(offsetof(FloatToHalfTables, m_Ready) == 768, "table layout");

// Fills both tables and sets m_Ready to 1. Not synchronised: a converter
// shared between threads builds its tables before it is shared.
void BuildFloatToHalfTables(FloatToHalfTables& tables);

// Converts one float with the converter's tables, building them first when
// m_Ready is 0 (so the same threading rule applies). The mantissa is
// truncated: 65520 gives 0x7BFF, not infinity.
void FloatToHalf(FloatToHalfTables& converter, const float* in, std::uint16_t* out);

// The same conversion through the engine's shared converter, whose tables are
// built once, thread-safely, on first use. Any thread.
std::uint16_t FloatToHalf(float value);
