// The pieces every reward text is made of: a currency's rich-text colour tag
// (its colour from the race controller) and its amount piece (icon glyph,
// the encoded amount, the name in the case the screen shows it). The reward
// popups and the message popups build their lines from these. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
// The two currencies by index, as the screens' name arrays hold them.
enum class Currency : std::int32_t
{
    A = 0,
    B = 1,
};

enum class NameCase : std::int32_t
{
    Upper = 0,
    Lower = 1,
};

struct CurrencyText
{
    // The opening colour tag with the currency's colour as RRGGBBAA:
    // `RaceController::lockedColour` for A, `highlightColour` for B, of the
    // race context's controller. Without a controller: NullReferenceException.
    static System::String* ColourPart(Currency currency);
    // The icon glyph (50000 or 50001), the amount in the number format in
    // the numbers' range, the separator and `name` in invariant upper or
    // lower case (a null name raises NullReferenceException).
    static System::String* AmountPart(Currency currency, std::int32_t amount,
                                      System::String* name, NameCase nameCase);
};
} // namespace Kelvandor
