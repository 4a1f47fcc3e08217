// The currency shown on a video button: keeps the index it is given (0 the
// first currency, 1 the second) and shows only its child of that index (the
// currencies' icons). Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct CurrencyDisplay : OrvixEngine::MonoBehaviour
{
    std::int32_t currency;

    // An index without a child shows no icon.
    void SetCurrency(std::int32_t index);
};
} // namespace Kelvandor
