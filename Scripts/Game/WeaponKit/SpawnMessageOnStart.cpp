/*
 * Broadcasts the pool's spawn message once at start, so an object placed in the scene runs the
 * handlers a pool hand-out would trigger; having no receiver is not an error.
 */
#include "Scripts/Game/WeaponKit/SpawnMessageOnStart.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"

namespace Kelvandor::WeaponKit
{
void SpawnMessageOnStart::Start()
{
    BroadcastMessage(WeaponEffectPool::SpawnedMessage(),
                     OrvixEngine::SendMessageOptions::DontRequireReceiver);
}

namespace
{
ORVIX_SCRIPT_CLASS(SpawnMessageOnStart, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(Start);
}
} // namespace
} // namespace Kelvandor::WeaponKit
