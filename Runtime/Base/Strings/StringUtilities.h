// Number and hexadecimal conversions, composition, comparison, trimming and
// splitting of byte strings. Pure functions; any thread. Bytes are compared
// as unsigned values and no locale is consulted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "%i" of the value.
std::string IntToString(int value);

// The C library's atol: leading white space, optional sign, decimal digits;
// stops at the first other character.
long StringToLong(const char* text);

// Optional '+' or '-', decimal digits, optionally '.' and decimal digits; no
// exponent, no white space. Stops at the first character outside that form.
// charactersUsed (may be null) receives the count of characters taken, which
// includes the sign and a '.' even when no digit follows it.
float SimpleStringToFloat(const char* text, int* charactersUsed);

// Two characters per byte, high digit first. Characters are not validated:
// below ':' counts as c - '0', up to 'Z' as c - 55, others as c - 87, and each
// byte is (high * 16 + low) mod 256. Reading stops at the text's terminator:
// a byte whose two characters are not both present is written as 0.
void HexStringToBytes(const char* text, std::size_t byteCount, std::uint8_t* output);

// Two lower-case digits per byte, high nibble first. The first form writes
// exactly 2 * count characters and no terminator.
void BytesToHexString(const void* bytes, std::size_t count, char* output);
std::string BytesToHexString(const void* bytes, std::size_t count);

std::string ConcatenateStrings(const char* a, const char* b);
std::string ConcatenateStringAndCString(const std::string& a, const char* b);

// The text without leading and trailing characters that appear in the set.
// An empty set trims nothing.
std::string TrimString(const std::string& text, const std::string& characters);

// Appends the non-empty pieces of the text between separators to output.
// maxParts <= 0: no limit. maxParts == 1: the whole text (if not empty).
// Otherwise, once maxParts - 1 pieces are taken, the rest after that piece's
// separator becomes the last part uncut (when not empty).
void SplitString(const std::string& text, char separator, std::vector<std::string>& output,
                 int maxParts = 0);

// True when text starts with prefix; an empty prefix always matches.
bool BeginsWith(const char* text, const char* prefix);

// Difference of the first unequal bytes (as unsigned), 0 when equal.
int StrCmp(const char* a, const char* b);
// The same after mapping 'A'-'Z' to 'a'-'z'; other bytes compare as they are.
int CompareStringsIgnoreCase(const char* a, const char* b);
// Maps 'A'-'Z' to 'a'-'z' in place; every other byte (UTF-8 too) stays.
void AsciiToLowerInPlace(std::string& text);
