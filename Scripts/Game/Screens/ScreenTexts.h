// The screens' fixed texts: prefixes, number formats, units and line texts,
// one name per role. They pass through the glyph-offset encoders where the
// screen draws them in a styled bitmap font. Any thread (constants).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"

namespace Kelvandor::ScreenTexts
{
// The race main panel: distances and hit counts with thousands separators,
// the distance followed by its unit.
inline constexpr const char* NumberFormat = "N0";
inline constexpr const char* DistanceUnit = " m";

// The song progress bar: the track marker glyph (drawn as it is), then the
// song's number in two digits.
inline System::String* TrackNumberPrefix()
{
    return GlyphOffsetEncoder::GlyphText50004();
}
inline constexpr const char* TrackNumberFormat = "00";
} // namespace Kelvandor::ScreenTexts
