// Conversion between the engine's UTF-8 text and the UTF-16 text of the script
// runtime and of wide-string consumers. Pure; any thread.
//
// Both directions are lenient. UTF-8 input must be well-formed (continuation
// bytes 0x80-0xBF, lead bytes 0xC2-0xF4, no overlong forms, no encoded
// surrogates, at most 4 bytes); characters outside the Basic Multilingual
// Plane become the single unit U+FFFD, never a surrogate pair. Unpaired
// surrogates in UTF-16 input are written as 3-byte sequences of their own value.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes at most one unit per source byte, so target must hold sourceLength
// units. Malformed input anywhere: returns false with unitCount 0 (target
// contents unspecified). A sequence cut off at the end of the input is dropped
// and the text before it is returned (true).
bool ConvertUTF8ToUTF16(const char* source, std::size_t sourceLength, std::uint16_t* target,
                        std::size_t& unitCount);

// One UTF-8 sequence, for callers that decode text themselves (the script
// runtime keeps supplementary characters as surrogate pairs).
enum class UTF8SequenceStatus
{
    kValid,   // codePoint holds the character; source moved past the sequence
    kCutOff,  // the lead byte's length reaches past sourceEnd
    kIllegal, // not a well-formed sequence
};

// For kCutOff and kIllegal, source moves past the longest well-formed prefix
// of the sequence (one byte at least), so a caller that substitutes U+FFFD
// can go on from there.
UTF8SequenceStatus DecodeUTF8Sequence(const char*& source, const char* sourceEnd,
                                      std::uint32_t& codePoint);

// target must hold 4 bytes per source unit. Always succeeds; the result is
// not terminated.
bool ConvertUTF16ToUTF8(const std::uint16_t* source, std::size_t sourceLength, char* target,
                        std::size_t& byteLength);
