/*
 * Shows one child icon out of a set, chosen by its position under this object.
 */
#include "Scripts/Game/Screens/Popups/CurrencyDisplay.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
void CurrencyDisplay::SetCurrency(std::int32_t index)
{
    currency = index;
    OrvixEngine::Transform* icons = get_transform();
    const std::int32_t count = icons->get_childCount();
    // With three children, index 1 turns child 1 on and 0 and 2 off; -1 or 3 turns them all off.
    for (std::int32_t i = 0; i < count; ++i)
        icons->GetChild(i)->get_gameObject()->SetActive(i == index);
}

namespace
{
ORVIX_SCRIPT_CLASS(CurrencyDisplay, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(currency);
    ORVIX_METHODS(SetCurrency);
}
} // namespace
} // namespace Kelvandor
