/*
 * Produces strings whose characters are moved by a fixed offset, so that a plain text selects
 * another glyph range of the font. Three of the encoders describe their range as a Style and share
 * Encode, EncodeRange20000 shifts without exceptions, and the remaining functions return single
 * icon characters. Inputs are left unchanged, and a null text encodes to a string of length 0.
 */
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"

#include <cstdint>
#include <initializer_list>

namespace Kelvandor
{
using System::String;

namespace
{
constexpr std::int32_t kLargestUnit = 0xFFFF;

// One range's rules: the offset, the comma's own offset and the units copied as they are. The list
// does not own its array, which lasts only until the Encode call it was written in ends, so a
// Style must not be stored from there.
struct Style
{
    std::int32_t shift;
    std::int32_t commaShift;
    std::initializer_list<char16_t> kept;
};

char16_t Shifted(char16_t c, std::int32_t shift)
{
    // Added in 32 bits so that an excess shows before the cast could wrap it: 65 + 40000 = 40065
    // fits, 30000 + 40000 = 70000 raises.
    const std::int32_t code = static_cast<std::int32_t>(c) + shift;
    if (code > kLargestUnit)
        ScriptRaise<System::OverflowException>(
            "Value was either too large or too small for a character.");
    return static_cast<char16_t>(code);
}

// One pass: '<' opens a tag and '>' closes it; tag units and kept units are
// copied, every other unit shifted. One unit out per unit in, so the result
// is written in place.
String* Encode(String* text, const Style& style)
{
    const std::int32_t length = text != nullptr ? text->GetLength() : 0;
    String* result = ScriptStringAllocate(length);
    char16_t* out = result->GetChars();
    bool inTag = false;
    for (std::int32_t i = 0; i < length; ++i)
    {
        const char16_t c = text->GetChars()[i];
        // The closing '>' already counts as outside the tag, so it is copied only because the
        // styles list it as kept. With +10000, "<b>5" keeps its tag and the 5 (53) becomes 10053.
        // A '<' that is never closed leaves the rest of the text unshifted.
        inTag = (inTag || c == u'<') && c != u'>';
        bool keep = inTag;
        for (char16_t kept : style.kept)
            keep = keep || c == kept;
        out[i] = keep ? c : Shifted(c, c == u',' ? style.commaShift : style.shift);
    }
    return result;
}

String* OneUnit(char16_t unit)
{
    return ScriptStringNewUTF16(&unit, 1);
}
} // namespace

String* GlyphOffsetEncoder::EncodeRange40000(String* text)
{
    // The icons have to be in the list: 50000 + 40000 is 90000, past the largest unit, and would
    // raise.
    return Encode(
        text,
        {40000, 40000, {u'>', u'|', u'\n', u'\r', GlyphChar50000, GlyphChar50001, u'\xC355'}});
}

String* GlyphOffsetEncoder::EncodeRange30000(String* text)
{
    return Encode(text, {30000, 30000, {u'>', u'|', GlyphChar50000, GlyphChar50001}});
}

String* GlyphOffsetEncoder::EncodeRange10000(String* text)
{
    // "1,5" becomes 10049, 20044, 10053: the comma lands in the +20000 range.
    return Encode(text, {10000, 20000, {u'>', u'|'}});
}

String* GlyphOffsetEncoder::EncodeRange20000(String* text)
{
    // Does not go through Encode, which would copy tags: here '<' (60) becomes 20060.
    const std::int32_t length = text != nullptr ? text->GetLength() : 0;
    String* result = ScriptStringAllocate(length);
    for (std::int32_t i = 0; i < length; ++i)
        result->GetChars()[i] = Shifted(text->GetChars()[i], 20000);
    return result;
}

String* GlyphOffsetEncoder::GlyphText50000()
{
    return OneUnit(GlyphChar50000);
}
String* GlyphOffsetEncoder::GlyphText50001()
{
    return OneUnit(GlyphChar50001);
}
String* GlyphOffsetEncoder::GlyphText50003()
{
    // The names give the unit in decimal: 0xC353 is 50003.
    return OneUnit(u'\xC353');
}
String* GlyphOffsetEncoder::GlyphText50004()
{
    return OneUnit(u'\xC354');
}
String* GlyphOffsetEncoder::GlyphText50005()
{
    return OneUnit(u'\xC355');
}
String* GlyphOffsetEncoder::GlyphText50007()
{
    return OneUnit(u'\xC357');
}
String* GlyphOffsetEncoder::GlyphText50008()
{
    return OneUnit(u'\xC358');
}
String* GlyphOffsetEncoder::GlyphText50009()
{
    return OneUnit(u'\xC359');
}
String* GlyphOffsetEncoder::GlyphText50010()
{
    return OneUnit(u'\xC35A');
}
String* GlyphOffsetEncoder::GlyphText50011()
{
    return OneUnit(u'\xC35B');
}
String* GlyphOffsetEncoder::GlyphText50012()
{
    return OneUnit(u'\xC35C');
}
String* GlyphOffsetEncoder::MarkerGlyph()
{
    // This is unit 50013.
    return OneUnit(u'\xC35D');
}
String* GlyphOffsetEncoder::GlyphText50014()
{
    return OneUnit(u'\xC35E');
}

namespace
{
ORVIX_SCRIPT_CLASS(GlyphOffsetEncoder, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(EncodeRange40000, EncodeRange30000, EncodeRange10000, EncodeRange20000,
                  GlyphText50000, GlyphText50001, GlyphText50003, GlyphText50004, GlyphText50005,
                  GlyphText50007, GlyphText50008, GlyphText50009, GlyphText50010, GlyphText50011,
                  GlyphText50012, MarkerGlyph, GlyphText50014);
}
} // namespace
} // namespace Kelvandor
