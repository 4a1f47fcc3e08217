// The managed namespace of the weapon-effects kit's classes.
#pragma once

namespace Kelvandor::WeaponKit
{
inline constexpr const char* kWeaponKitNamespace = "Kelvandor.WeaponKit";
} // namespace Kelvandor::WeaponKit
