// The two currencies' item ids and the daily reward's claim id, one text each
// for the economy, the rewards, the stores and the screens.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor
{
struct EconomyConstants
{
    // The main currency and the second currency.
    static System::String* CurrencyAId() { return ORVIX_STR("currency_main"); }
    static System::String* CurrencyBId() { return ORVIX_STR("currency_second"); }
    static System::String* DailyClaimId() { return ORVIX_STR("daily_reward"); }
};
} // namespace Kelvandor
