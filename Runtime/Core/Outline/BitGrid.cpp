#include "Runtime/Core/Outline/BitGrid.h"

void BitGrid::Reset(int width, int height)
{
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    const std::size_t cells = static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height);
    m_Words.clear();
    m_Words.resize((cells + 31) / 32, 0u);
}

void BitGrid::ToggleRowRange(int y, int x0, int x1)
{
    if (y < 0 || y >= m_Height)
        return;
    if (x0 < 0)
        x0 = 0;
    if (x1 > m_Width)
        x1 = m_Width;
    if (x0 >= x1)
        return;
    // A row's cells are consecutive bits: flip whole words where the range
    // covers them, masked words at its ends.
    std::uint32_t first = CellIndex(x0, y);
    const std::uint32_t end = CellIndex(x1, y);
    while (first < end)
    {
        const std::uint32_t word = first >> 5;
        const std::uint32_t low = first & 31;
        const std::uint32_t count = (end - first) < (32 - low) ? (end - first) : (32 - low);
        const std::uint32_t mask = count == 32 ? ~0u : ((1u << count) - 1u) << low;
        m_Words[word] ^= mask;
        first += count;
    }
}

void BitGrid::SetRowBits(int y, const std::uint32_t* rowBits)
{
    if (y < 0 || y >= m_Height)
        return;
    // The row starts at an arbitrary bit: each source word lands across
    // two grid words.
    const std::uint32_t start = CellIndex(0, y);
    const std::uint32_t shift = start & 31;
    std::uint32_t* words = m_Words.data() + (start >> 5);
    const std::uint32_t* wordsEnd = m_Words.data() + m_Words.size();
    const int sourceWords = (m_Width + 31) / 32;
    for (int k = 0; k < sourceWords; ++k)
    {
        const std::uint32_t bits = rowBits[k];
        if (bits == 0)
            continue;
        words[k] |= bits << shift;
        if (shift != 0 && words + k + 1 < wordsEnd)
            words[k + 1] |= bits >> (32 - shift);
    }
}

int BitGrid::FindFirstSet(int from) const
{
    const std::size_t cells = static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height);
    if (from < 0)
        from = 0;
    if (static_cast<std::size_t>(from) >= cells)
        return -1;
    std::size_t word = static_cast<std::size_t>(from) >> 5;
    // Bits of the first word before from do not count.
    std::uint32_t bits = m_Words[word] & (~0u << (from & 31));
    for (;;)
    {
        if (bits != 0)
        {
            const std::size_t bit = word * 32 + static_cast<std::size_t>(__builtin_ctz(bits));
            // Bits past the last cell are never set.
            return bit < cells ? static_cast<int>(bit) : -1;
        }
        if (++word == m_Words.size())
            return -1;
        bits = m_Words[word];
    }
}
