// The screens' fixed texts: label prefixes, number formats, unit texts and
// the line texts of the later screens, one block per screen, named after
// the role. Plain literals; a screen passes what it shows through the
// glyph-offset encoders (Scripts/Game/Boot/GlyphOffsetEncoder.h), so the
// game's bitmap fonts draw it in their styled glyphs. Constants, any thread.
#pragma once

namespace Kelvandor::ScreenTexts
{
// The race main panel: distances and hit counts with thousands separators,
// the distance followed by its unit.
inline constexpr const char* NumberFormat = "N0";
inline constexpr const char* DistanceUnit = " m";

// The song progress bar: the track marker glyph (50004, UTF-8), drawn as it
// is, then the song's number in two digits.
inline constexpr const char* TrackNumberPrefix = "\xEC\x8D\x94";
inline constexpr const char* TrackNumberFormat = "00";
} // namespace Kelvandor::ScreenTexts
