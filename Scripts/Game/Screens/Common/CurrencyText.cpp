/*
 * Builds the two string pieces from which reward lines are joined, as plain functions that keep no
 * state. The colour piece only opens a tag, so the caller has to close it after the text it
 * colours.
 */
#include "Scripts/Game/Screens/Common/CurrencyText.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/ColorText.h"

namespace Kelvandor
{
using System::String;

String* CurrencyText::ColourPart(Currency currency)
{
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    // Any value but A takes the second colour here, and the second glyph in AmountPart, so a new
    // currency would look like B until both choices are extended.
    const OrvixEngine::Color colour =
        currency == Currency::A ? controller->lockedColour : controller->highlightColour;
    return String::Concat(ScreenTexts::CurrencyColourOpen,
                          OrvixEngine::ColorText::ToRGBAText(colour),
                          ScreenTexts::CurrencyColourTagClose);
}

String* CurrencyText::AmountPart(Currency currency, std::int32_t amount, String* name,
                                 NameCase nameCase)
{
    String* glyph = currency == Currency::A ? GlyphOffsetEncoder::GlyphText50000()
                                            : GlyphOffsetEncoder::GlyphText50001();
    // The amount is formatted before it is encoded, because the encoder works on text.
    String* number =
        GlyphOffsetEncoder::EncodeRange10000(ScriptToString(amount, ScreenTexts::NumberFormat));
    ScriptNullCheck(name);
    // Invariant case mapping keeps the result independent of the device's language; a Turkish
    // culture, for one, maps the letter i differently.
    String* shownName = nameCase == NameCase::Upper ? name->ToUpperInvariant()
                                                    : name->ToLowerInvariant();
    return String::Concat(glyph, number, ScreenTexts::CurrencyNameSeparator, shownName);
}
} // namespace Kelvandor
