// The words and file-name pieces of the beat-map text format, in one table
// for the song player's parser, the chart converter and the beat recorder.
// Plain ASCII literals: native tools include this header without the script
// runtime.
//
// A line is "<time>\t<column 1>\t<column 2>\t<column 3>", lines end at LF.
// The time is "m:ss.ss" or plain seconds; each column holds one token or
// nothing.
#pragma once

namespace Kelvandor
{
// Notes. The base words are upper case: a token is upper-cased before it is
// compared with them. A variant is another spelling of the same word that
// marks the note as a variant when the token is written exactly so.
inline constexpr const char* TokenKind0 = "TAP";
inline constexpr const char* TokenKind0Variant = "Tap";
inline constexpr const char* TokenKind1 = "HOLD";
inline constexpr const char* TokenKind1Variant = "Hold";
// Obstacles, compared exactly.
inline constexpr const char* TokenKind2 = "block";
inline constexpr const char* TokenKind2Variant = "Block";
inline constexpr const char* TokenKind3 = "wall";

inline constexpr char BeatMapLineSeparator = '\n';
inline constexpr char BeatMapColumnSeparator = '\t';
inline constexpr char BeatMapTimeSeparator = ':';
// Time and three token columns; columns past these are ignored.
inline constexpr int BeatMapColumnCount = 4;

// "<prefix><song id><separator><level><extension>", in the streaming-assets
// folder. The extension belongs to the path, not to the logged name.
inline constexpr const char* BeatMapFilePrefix = "beatmap_";
inline constexpr const char* BeatMapLevelSeparator = "_";
inline constexpr const char* BeatMapFileExtension = ".txt";
} // namespace Kelvandor
