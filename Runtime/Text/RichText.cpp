/*
 * Turns the markup tags in UTF-16 text into a flat list of format changes, and replays such a list
 * as a stack of text states. ParseRichTextTags scans the text once; the matching and value helpers
 * move a position passed by reference, each leaving it where the next one starts reading. The text
 * is not modified: a change records where its tag starts and how long it is. Tags must nest
 * properly, otherwise validation empties the list. TextFormatStack then expects the changes in
 * list order.
 */
#include "Runtime/Text/RichText.h"

#include "Runtime/Base/Math/Color/ColorString.h"

#include <cstdlib>
#include <cstring>

// The order is shared with the kRichText constants and with kFlagsByTag, whose six entries line up
// with the first six words. Words must be lower case, because KeywordAt lowers only the text.
const char* const RichTextKeywords[kRichTextKeywordCount] = {"b", "i",    "color", "size",  "material",
                                                             "quad", "x", "y",     "width", "height"};

namespace
{
// Markup is read byte-wise: each code unit gives its low 8 bits.
char MarkupByte(std::uint16_t unit)
{
    return static_cast<char>(unit & 0xFF);
}

char LowerMarkupByte(std::uint16_t unit)
{
    const char c = MarkupByte(unit);
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Whether the keyword's letters stand at position (the text may end early).
bool KeywordAt(const std::uint16_t* text, int length, int position, const char* keyword)
{
    // A prefix test only: "size" also matches at "sizes", so callers check the character that
    // follows.
    for (int i = 0; keyword[i] != '\0'; ++i)
    {
        if (position + i >= length || LowerMarkupByte(text[position + i]) != keyword[i])
            return false;
    }
    return true;
}

// An optional sign and the leading digits; 0 without digits.
int ParseMarkupInteger(const std::string& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    {
        // Saturate rather than overflow on absurd sizes.
        if (result < 0x7FFFFFFF)
            result = result * 10 + (value[i] - '0');
    }
    // The loop stops growing the number once it passes the limit but still consumes digits:
    // 99999999999 stops at 9999999999 and is clamped to 2147483647. Trailing text is ignored, so
    // "-12px" gives -12.
    if (result > 0x7FFFFFFF)
        result = 0x7FFFFFFF;
    return static_cast<int>(negative ? -result : result);
}

float ParseMarkupFloat(const std::string& value)
{
    return std::strtof(value.c_str(), nullptr);
}

ColorRGBA32 ParseMarkupColour(const std::string& value)
{
    ColorRGBA32 colour;
    // A rejected value leaves opaque white, which the record still applies.
    ParseColorString(value, colour);
    return colour;
}

constexpr std::int32_t kFlagsByTag[6] = {kFormatBold, kFormatItalic, kFormatColor,
                                         kFormatSize, kFormatMaterial, kFormatQuad};
} // namespace

TextFormatStack::TextFormatStack(ColorRGBA32 baseColour, int baseSize, int baseStyle)
{
    TextFormatState base;
    base.style = baseStyle;
    base.colour = baseColour;
    base.size = baseSize;
    base.material = 0;
    // This base entry is never popped, so Apply can always read the top of the stack.
    m_States.push_back(base);
}

void TextFormatStack::Apply(const TextFormatChange& change)
{
    if ((change.flags & kFormatClosing) != 0)
    {
        // Lists that were not validated may close more than they opened.
        if (m_States.size() > 1)
            m_States.pop_back();
        return;
    }
    // Copying the top state lets inner tags inherit from outer ones. From size 14, a size tag of
    // 20 and then a bold tag give bold at 20; closing the bold returns to plain 20.
    TextFormatState next = m_States.back();
    if ((change.flags & kFormatBold) != 0)
        next.style |= 1;
    if ((change.flags & kFormatItalic) != 0)
        next.style |= 2;
    if ((change.flags & kFormatColor) != 0)
        next.colour = change.colour;
    if ((change.flags & kFormatSize) != 0)
        next.size = change.size;
    if ((change.flags & kFormatMaterial) != 0)
        next.material = change.material;
    m_States.push_back(next);
}

// Returns the keyword's index, or -1 with position untouched. On a match, position moves to the
// character after the name: for "</b>" at 0 it becomes 3, the '>'.
int MatchTagName(const std::uint16_t* text, int length, int& position, bool& closing)
{
    if (position < 0 || position + 1 >= length || text[position] != '<')
        return -1;
    int name = position + 1;
    closing = text[name] == '/';
    if (closing)
        ++name;
    for (int keyword = 0; keyword <= kRichTextQuad; ++keyword)
    {
        const char* word = RichTextKeywords[keyword];
        if (!KeywordAt(text, length, name, word))
            continue;
        const int after = name + static_cast<int>(std::strlen(word));
        if (after >= length)
            continue;
        const std::uint16_t next = text[after];
        // The character after the name decides the match, so "<bold>" is not a bold tag. A closing
        // tag takes no value, and only a quad may go on with a space before its attributes.
        if (next == '>' || (next == '=' && !closing) || (next == ' ' && keyword == kRichTextQuad))
        {
            position = after;
            return keyword;
        }
    }
    return -1;
}

// Expects position on '='; anything else gives an empty value and leaves position alone. It stops
// on the '>' without consuming it, which the caller's length calculation relies on.
std::string ReadTagValue(const std::uint16_t* text, int length, int& position, bool insideQuad)
{
    std::string value;
    if (position >= length || text[position] != '=')
        return value;
    ++position;
    while (position < length && text[position] != '>' && !(insideQuad && text[position] == ' '))
        value += MarkupByte(text[position++]);
    if (value.size() >= 3 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

int MatchAttributeName(const std::uint16_t* text, int length, int& position)
{
    for (int keyword = 0; keyword < kRichTextKeywordCount; ++keyword)
    {
        const char* word = RichTextKeywords[keyword];
        const int after = position + static_cast<int>(std::strlen(word));
        // On a match, position is left on the '=', ready for ReadTagValue.
        if (after < length && text[after] == '=' && KeywordAt(text, length, position, word))
        {
            position = after;
            return keyword;
        }
    }
    return -1;
}

void ParseQuadAttributes(const std::uint16_t* text, int length, int& position, TextFormatChange& change)
{
    while (position < length && text[position] != '>')
    {
        int at = position;
        const int keyword = MatchAttributeName(text, length, at);
        switch (keyword)
        {
        case kRichTextColor:
            change.colour = ParseMarkupColour(ReadTagValue(text, length, at, true));
            change.flags |= kFormatColor;
            break;
        case kRichTextSize:
            change.size = ParseMarkupInteger(ReadTagValue(text, length, at, true));
            change.flags |= kFormatSize;
            break;
        case kRichTextMaterial:
            change.material = ParseMarkupInteger(ReadTagValue(text, length, at, true));
            change.flags |= kFormatMaterial;
            break;
        case kRichTextX: change.quadX = ParseMarkupFloat(ReadTagValue(text, length, at, true)); break;
        case kRichTextY: change.quadY = ParseMarkupFloat(ReadTagValue(text, length, at, true)); break;
        case kRichTextWidth: change.quadWidth = ParseMarkupFloat(ReadTagValue(text, length, at, true)); break;
        case kRichTextHeight: change.quadHeight = ParseMarkupFloat(ReadTagValue(text, length, at, true)); break;
        default:
            // No attribute here (or one a quad does not take): one character on.
            at = position + 1;
            break;
        }
        position = at;
    }
}

void ValidateFormatChanges(std::vector<TextFormatChange>& changes)
{
    std::vector<std::int32_t> open;
    for (const TextFormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        // The whole flag word must equal that of the innermost open tag. A bold, italic, closing
        // bold sequence fails here, since italic is on top, and every change is dropped, not just
        // the bad pair.
        if (open.empty() || open.back() != (change.flags & ~kFormatClosing))
        {
            changes.clear();
            return;
        }
        open.pop_back();
    }
    if (!open.empty())
        changes.clear();
}

void ParseRichTextTags(const std::uint16_t* text, int length, std::vector<TextFormatChange>& changes)
{
    changes.clear();
    int position = 0;
    while (position < length)
    {
        int at = position;
        bool closing = false;
        const int kind = MatchTagName(text, length, at, closing);
        if (kind < 0)
        {
            ++position;
            continue;
        }
        TextFormatChange change;
        change.start = position;
        change.flags = kFlagsByTag[kind] | (closing ? kFormatClosing : 0);
        if (!closing)
        {
            switch (kind)
            {
            case kRichTextColor: change.colour = ParseMarkupColour(ReadTagValue(text, length, at, false)); break;
            case kRichTextSize: change.size = ParseMarkupInteger(ReadTagValue(text, length, at, false)); break;
            case kRichTextMaterial:
                change.material = ParseMarkupInteger(ReadTagValue(text, length, at, false));
                break;
            case kRichTextQuad: ParseQuadAttributes(text, length, at, change); break;
            default: break;
            }
        }
        // Here at rests on the '>', so one is added to include it: "<b>" starting at 4 ends at 6,
        // giving length 3, and the scan resumes at 7.
        change.length = at - change.start + 1;
        changes.push_back(change);
        if (kind == kRichTextQuad && !closing)
        {
            // A quad opens and closes at once, so its attributes apply to it only.
            TextFormatChange close = change;
            // The copy keeps the attribute flags, so validation sees an exact match. A written
            // closing quad tag finds no open quad left and empties the list.
            close.flags |= kFormatClosing;
            close.length = 0;
            changes.push_back(close);
        }
        position = change.start + change.length;
    }
    ValidateFormatChanges(changes);
}
