// Moves a text into one style range of the game's bitmap fonts: each UTF-16
// unit c becomes c + the style's offset, except markup between '<' and '>'
// and the units a style keeps readable (bars, some line breaks, icons).
// Icons sit at 50000 and up. A shifted unit above 65535 raises
// OverflowException and nothing is returned. Used only for its statics.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct GlyphOffsetEncoder : OrvixEngine::MonoBehaviour
{
    static constexpr char16_t GlyphChar50000 = u'\xC350';
    static constexpr char16_t GlyphChar50001 = u'\xC351';

    // Label texts: +40000, keeping line breaks and the icons 50000, 50001 and 50005.
    static System::String* EncodeRange40000(System::String* text);
    // Song texts: +30000, keeping the icons 50000 and 50001.
    static System::String* EncodeRange30000(System::String* text);
    // Decimal numbers: +10000, the comma +20000.
    static System::String* EncodeRange10000(System::String* text);
    // Separators between numbers: +20000 for every unit, markup included.
    static System::String* EncodeRange20000(System::String* text);

    static System::String* GlyphText50000();
    static System::String* GlyphText50001();
    static System::String* GlyphText50003();
    static System::String* GlyphText50004();
    static System::String* GlyphText50005();
    static System::String* GlyphText50007();
    static System::String* GlyphText50008();
    static System::String* GlyphText50009();
    static System::String* GlyphText50010();
    static System::String* GlyphText50011();
    static System::String* GlyphText50012();
    static System::String* MarkerGlyph();
    static System::String* GlyphText50014();
};
} // namespace Kelvandor
