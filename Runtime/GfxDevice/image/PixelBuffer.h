// The rectangular pixel view every blitter operation works on, over memory
// its caller owns.
#pragma once

#include "Runtime/GfxDevice/image/PixelLayout.h"

#include <cstdint>

struct PixelBuffer
{
    std::uint64_t m_Width = 0;   // pixels
    std::uint64_t m_Height = 0;  // rows
    std::int64_t m_RowBytes = 0; // distance between row starts; may exceed the packed row
    PixelLayout m_Layout = kPixelLayoutNone;
    void* m_Data = nullptr; // first pixel of the first row; never freed by the view

    void Init(std::uint64_t width, std::uint64_t height, std::int64_t rowBytes, PixelLayout layout,
              void* data)
    {
        m_Width = width;
        m_Height = height;
        m_RowBytes = rowBytes;
        m_Layout = layout;
        m_Data = data;
    }
    void Empty()
    {
        m_Width = 0;
        m_Height = 0;
        m_RowBytes = 0;
        m_Data = nullptr;
    }
    bool IsEmpty() const { return m_Width == 0 || m_Height == 0 || m_Data == nullptr; }

    std::uint8_t* GetRow(std::uint64_t y) const
    {
        return static_cast<std::uint8_t*>(m_Data) + std::int64_t(y) * m_RowBytes;
    }
};
