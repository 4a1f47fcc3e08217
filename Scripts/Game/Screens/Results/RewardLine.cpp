/*
 * Turns a reward key and two amounts into one visible, coloured line of a popup. A fill switches
 * every line off, maps the key to an index, then shows that entry and writes its text; the index
 * it returns is what the later hide needs to find the same line. The functions are static and keep
 * no state, so the popup owns the line array, the currency names and the remembered index.
 */
#include "Scripts/Game/Screens/Results/RewardLine.h"

#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/Common/CurrencyText.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Builds one currency's coloured run and leaves its colour tag open. The caller has to append a
// closing text, either CurrencyColourEnd or RewardJoin, or the colour would run on into the words
// that follow. The currency's enum value indexes names, so that array must be in the enum's order.
String* CurrencyRun(Currency currency, std::int32_t amount, ScriptArray<String*>* names)
{
    String* name = ScriptNullCheck(names)->At(static_cast<std::int32_t>(currency));
    return String::Concat(CurrencyText::ColourPart(currency),
                          CurrencyText::AmountPart(currency, amount, name, NameCase::Upper));
}
} // namespace

// The result is also the position in the popup's line array, so the array has to be ordered
// first-only, second-only, both. Being negative, the result for an unknown key can't be used as an
// index, and callers test for it first.
std::int32_t RewardLine::LineFor(String* key)
{
    if (String::Equals(key, EconomyConstants::CurrencyAId()))
        return kFirstOnly;
    if (String::Equals(key, EconomyConstants::CurrencyBId()))
        return kSecondOnly;
    if (String::Equals(key, ScriptStringNew(RewardBothText)))
        return kBoth;
    return -1;
}

String* RewardLine::LineText(std::int32_t line, std::int32_t first, std::int32_t second,
                             ScriptArray<String*>* names)
{
    // Only the words go through the encoder here. The colour tags and the join are added around
    // the encoded text, so they stay plain markup.
    String* message =
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::RewardMessage));
    switch (line)
    {
    case kFirstOnly:
        return String::Concat(message, CurrencyRun(Currency::A, first, names),
                              ScreenTexts::CurrencyColourEnd);
    case kSecondOnly:
        return String::Concat(message, CurrencyRun(Currency::B, second, names),
                              ScreenTexts::CurrencyColourEnd);
    // With first 5 and second 2 the pieces are: message, currency B's run with 2, the join that
    // closes B's colour and starts a new line, the second message, currency A's run with 5, and
    // the closing tag.
    case kBoth:
        return String::Concat(String::Concat(message, CurrencyRun(Currency::B, second, names),
                                             ScreenTexts::RewardJoin),
                              String::Concat(GlyphOffsetEncoder::EncodeRange40000(
                                                 ScriptStringNew(ScreenTexts::RewardSecondMessage)),
                                             CurrencyRun(Currency::A, first, names),
                                             ScreenTexts::CurrencyColourEnd));
    default:
        return String::get_Empty();
    }
}

std::int32_t RewardLine::FillLines(ScriptArray<RewardLine*>* lines, String* key, std::int32_t first,
                                   std::int32_t second, ScriptArray<String*>* names)
{
    ScriptNullCheck(lines);
    // Clearing every line before the key is looked up means an unknown key leaves no line of an
    // earlier fill showing. Each entry and its lineObject must be set, even for lines that are not
    // picked.
    for (std::int32_t i = 0; i < lines->Length(); ++i)
        ScriptNullCheck(ScriptNullCheck(lines->At(i))->lineObject)->SetActive(false);
    const std::int32_t line = LineFor(key);
    if (line < 0)
        return -1;
    RewardLine* shown = ScriptNullCheck(lines->At(line));
    ScriptNullCheck(shown->lineObject)->SetActive(true);
    // The text component is optional: without a live one the line's object still shows and the
    // index is still returned, so a later hide works as usual.
    if (Alive(shown->lineText))
        shown->lineText->set_text(LineText(line, first, second, names));
    return line;
}

// Expects an index that FillLines returned as 0 or above; -1 names no line. The particles may be
// absent, the line's object may not.
void RewardLine::HideLine(ScriptArray<RewardLine*>* lines, std::int32_t shownLine)
{
    RewardLine* line = ScriptNullCheck(ScriptNullCheck(lines)->At(shownLine));
    if (Alive(line->lineParticles))
        line->lineParticles->Stop();
    ScriptNullCheck(line->lineObject)->SetActive(false);
}

namespace
{
// A plain object rather than a component, marked serializable, with its three references
// registered as script fields.
ORVIX_SCRIPT_CLASS(RewardLine, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(lineObject, lineText, lineParticles);
}
} // namespace
} // namespace Kelvandor
