// Rounding up to a power-of-two alignment, for the allocators' own layouts.
#pragma once

#include <cstddef>

constexpr std::size_t AlignUp(std::size_t value, std::size_t align)
{
    return (value + (align - 1)) & ~(align - 1);
}
