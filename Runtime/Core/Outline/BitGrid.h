// A grid of bits, one per cell, row after row: cell (x, y) is bit
// x + y * width. The outline tracer keeps its pixel and corner grids in it.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class BitGrid
{
public:
    BitGrid() = default;

    // width x height cells, all clear. The caller keeps width * height within
    // int range (cell indices are ints).
    void Reset(int width, int height);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    // Cells outside 0 <= x < width, 0 <= y < height read as clear; writes to
    // them are ignored.
    bool Test(int x, int y) const
    {
        if (!IsInside(x, y))
            return false;
        const std::uint32_t bit = CellIndex(x, y);
        return (m_Words[bit >> 5] >> (bit & 31)) & 1u;
    }
    void Set(int x, int y)
    {
        if (IsInside(x, y))
        {
            const std::uint32_t bit = CellIndex(x, y);
            m_Words[bit >> 5] |= 1u << (bit & 31);
        }
    }
    void Toggle(int x, int y)
    {
        if (IsInside(x, y))
        {
            const std::uint32_t bit = CellIndex(x, y);
            m_Words[bit >> 5] ^= 1u << (bit & 31);
        }
    }
    void Clear(int x, int y)
    {
        if (IsInside(x, y))
        {
            const std::uint32_t bit = CellIndex(x, y);
            m_Words[bit >> 5] &= ~(1u << (bit & 31));
        }
    }

    // Toggles cells [x0, x1) of row y, the part inside the grid.
    void ToggleRowRange(int y, int x0, int x1);
    // Sets the cells of row y whose bits are set in rowBits (cell x is bit
    // x & 31 of word x >> 5; (width + 31) / 32 words, bits past width clear).
    void SetRowBits(int y, const std::uint32_t* rowBits);

    // Index of the first set cell in row-major order at or after from, -1
    // when none.
    int FindFirstSet(int from = 0) const;

private:
    bool IsInside(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    std::uint32_t CellIndex(int x, int y) const
    {
        return static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(m_Width);
    }

    int m_Width = 0;
    int m_Height = 0;
    dynamic_array<std::uint32_t> m_Words;
};
