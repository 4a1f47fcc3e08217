// Hand-written 32-byte vertex layouts: per channel {stream, offset, format,
// dimension} for position, normal, colour, uv0..uv3, tangent.
#pragma once

#include <cstdint>

namespace fixtures
{
// Position, normal and uv0 interleaved in stream 0 (stride 32).
constexpr std::uint8_t kPosNormalUv0[32] = {
    0, 0, 0, 3,  0, 12, 0, 3,  0, 0, 0, 0,  0, 24, 0, 2,
    0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  0, 0,  0, 0};
// The same with uv0 at offset 28.
constexpr std::uint8_t kPosNormalUv0Moved[32] = {
    0, 0, 0, 3,  0, 12, 0, 3,  0, 0, 0, 0,  0, 28, 0, 2,
    0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  0, 0,  0, 0};
// uv0 alone.
constexpr std::uint8_t kUv0Only[32] = {
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 2,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0};
// Additional streams: uv1 in stream 0, tangent in stream 1 of its own.
constexpr std::uint8_t kUv1TangentStreams[32] = {
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 2,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 4};
// Position, normal, colour and uv0 packed in stream 0: offsets 0, 12, 24, 28.
constexpr std::uint8_t kPosNormalColorUv0Packed[32] = {
    0, 0, 0, 3,  0, 12, 0, 3,  0, 24, 2, 4,  0, 28, 0, 2,
    0, 0, 0, 0,  0, 0,  0, 0,  0, 0,  0, 0,  0, 0,  0, 0};
} // namespace fixtures
