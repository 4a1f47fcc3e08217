// The screens' fixed texts: label prefixes, number formats, unit texts and
// the line texts of the later screens, one block per screen, named after
// the role. Plain literals; a screen passes what it shows through the
// glyph-offset encoders (Scripts/Game/Boot/GlyphOffsetEncoder.h), so the
// game's bitmap fonts draw it in their styled glyphs. Constants, any thread.
#pragma once

namespace Kelvandor::ScreenTexts
{
} // namespace Kelvandor::ScreenTexts
