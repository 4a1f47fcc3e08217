// The two currencies' item ids, the daily reward's claim id and the message
// kinds, one text each for the economy, the rewards, the stores and the screens.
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
    // The message kinds that open with the notice sound: the version
    // notice's claim id (equal) and the one-time notices' marker (contained).
    static System::String* RewardKindA() { return ORVIX_STR("version_notice_1"); }
    static System::String* RewardKindB() { return ORVIX_STR("one_time_notice"); }
};
} // namespace Kelvandor
