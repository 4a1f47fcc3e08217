// Reads the RGBA8 texels of one level of a single-sample texture back from
// the framework layer (a blit into a buffer, committed and waited for).
#pragma once

#include "Platform/Metal/Metal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint32_t> ReadBackRGBA8(mtl::Device& device, mtl::CommandQueue& queue,
                                                const std::shared_ptr<mtl::Texture>& texture,
                                                std::uint32_t level = 0)
{
    const std::uint32_t width = std::max(1u, texture->width() >> level);
    const std::uint32_t height = std::max(1u, texture->height() >> level);
    auto buffer = device.newBufferWithLength(width * height * 4, 0);
    auto commandBuffer = queue.commandBuffer();
    auto blit = commandBuffer->blitCommandEncoder();
    blit->copyFromTexture(texture, 0, level, 0, 0, width, height, buffer, 0, width * 4);
    blit->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    std::vector<std::uint32_t> texels(width * height);
    std::memcpy(texels.data(), buffer->contents(), texels.size() * 4);
    return texels;
}
