// Rich-text markup: bold, italic, colour, size and material tags and inline
// image quads in angle brackets. ParseRichTextTags scans a text once into a
// list of format changes; the text layout and the dynamic font's glyph
// requests walk that list with a TextFormatStack while they step through the
// characters. The tag characters stay in the text: the layout skips them.
// Unbalanced markup gives an empty list, so the text is drawn as it is, tags
// included. Nothing is reported. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"

#include <cstdint>
#include <string>
#include <vector>

// Tag names (entries 0 to 5) and quad attribute names (2 to 4 and 6 to 9);
// the first entry that matches wins.
enum RichTextKeyword
{
    kRichTextBold = 0,
    kRichTextItalic,
    kRichTextColor,
    kRichTextSize,
    kRichTextMaterial,
    kRichTextQuad,
    kRichTextX,
    kRichTextY,
    kRichTextWidth,
    kRichTextHeight,
    kRichTextKeywordCount
};
extern const char* const RichTextKeywords[kRichTextKeywordCount];

enum TextFormatFlags : std::int32_t
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 0x10,
    kFormatQuad = 0x20,
    kFormatClosing = 0x8000,
};

// One tag. start is the index of its "<", length runs through its ">" (0 for
// the closing record a quad adds for itself).
struct TextFormatChange
{
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t reserved = 0;
    ColorRGBA32 colour = ColorRGBA32(255, 255, 255, 255);
    std::int32_t size = 0;
    std::int32_t material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    std::int32_t flags = 0;
};
static_assert(sizeof(TextFormatChange) == 44, "format changes are 44-byte records");

// The format in effect at one point of the text. style: 1 bold, 2 italic.
struct TextFormatState
{
    std::int32_t style = 0;
    ColorRGBA32 colour;
    std::int32_t size = 0;
    std::int32_t material = 0;
};

// The formats opened so far; the top is the one in effect. Never empty.
class TextFormatStack
{
public:
    TextFormatStack(ColorRGBA32 baseColour, int baseSize, int baseStyle);

    // A closing record drops the top (the base entry stays); an opening one
    // pushes a copy of the top with the record's changes.
    void Apply(const TextFormatChange& change);
    const TextFormatState& Top() const { return m_States.back(); }
    int Depth() const { return static_cast<int>(m_States.size()); }

private:
    std::vector<TextFormatState> m_States;
};

// The tag at position (a "<"): its keyword index, or -1 when there is none.
// On a match position moves to the character after the name and closing
// tells whether it is a closing tag.
int MatchTagName(const std::uint16_t* text, int length, int& position, bool& closing);
// The value after the "=" at position (empty without one); position ends on
// the character that stopped it: ">", the end, or inside a quad a space.
// Matching single or double quotes around three characters or more go.
std::string ReadTagValue(const std::uint16_t* text, int length, int& position, bool insideQuad);
// The keyword at position followed by "=", or -1; on a match position moves
// to the "=".
int MatchAttributeName(const std::uint16_t* text, int length, int& position);
// Reads a quad's attributes from position up to its ">" (or the end) into
// the record; position ends there.
void ParseQuadAttributes(const std::uint16_t* text, int length, int& position, TextFormatChange& change);
// Clears the list unless every closing record closes the latest open one
// with the same flags and nothing stays open.
void ValidateFormatChanges(std::vector<TextFormatChange>& changes);
// Replaces the list with the text's tags in order (empty when they do not nest).
void ParseRichTextTags(const std::uint16_t* text, int length, std::vector<TextFormatChange>& changes);
