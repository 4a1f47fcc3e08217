/*
 * Checks at compile time that the facts table matches the enumeration, and registers the
 * enumeration with the script runtime.
 */
#include "Scripts/Game/WeaponKit/WeaponKind.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"

namespace Kelvandor::WeaponKit
{
static_assert(kWeaponKindFacts.size() == kWeaponKindCount);

namespace
{
// FactsOf indexes by value without searching. If rows 3 and 4 were swapped, i = 3 would find kind
// 4 and the build would stop.
constexpr bool TableFollowsTheEnumeration()
{
    for (std::size_t i = 0; i < kWeaponKindFacts.size(); ++i)
    {
        if (static_cast<std::size_t>(kWeaponKindFacts[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(TableFollowsTheEnumeration(), "a kind's facts sit at its value");

ORVIX_SCRIPT_CLASS(WeaponKind, kGameImage, kWeaponKitNamespace)
{
    ORVIX_ENUM_VALUES(Vulcan, SoloGun, Sniper, Shotgun, Seeker, RailGun, PlasmaGun, PlasmaBeam,
                      PlasmaBeamHeavy, LightningGun, FlameGun, LaserImpulse);
}
} // namespace
} // namespace Kelvandor::WeaponKit
