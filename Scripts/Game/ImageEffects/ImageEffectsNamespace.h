// The managed namespace of the camera image effects, in the game's image.
#pragma once

namespace Kelvandor::ImageEffects
{
inline constexpr const char* kImageEffectsNamespace = "Kelvandor.ImageEffects";
} // namespace Kelvandor::ImageEffects
