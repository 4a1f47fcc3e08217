// The player's back buffer as the showcase tests read it: a width x height
// image, bottom row first.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace EffectTests
{
inline ReferenceImage BackBuffer(int width, int height)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, width, height, rgba.data()));
    ReferenceImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
            image.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    return image;
}
} // namespace EffectTests
