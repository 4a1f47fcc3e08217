// Channel-mask bits of the channels the mesh tests fill, by name.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <cstdint>

inline constexpr std::uint32_t kVertex = 1u << kShaderChannelVertex;
inline constexpr std::uint32_t kNormal = 1u << kShaderChannelNormal;
inline constexpr std::uint32_t kColor = 1u << kShaderChannelColor;
inline constexpr std::uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
inline constexpr std::uint32_t kUV1 = 1u << kShaderChannelTexCoord1;
inline constexpr std::uint32_t kTangent = 1u << kShaderChannelTangent;
