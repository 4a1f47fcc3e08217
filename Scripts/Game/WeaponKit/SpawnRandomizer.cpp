/*
 * Multiplies the object's wake-time scale by a random factor and adds a random roll on each
 * hand-out message, so Awake must have run before OnPoolSpawned.
 */
#include "Scripts/Game/WeaponKit/SpawnRandomizer.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Quaternion;
using OrvixEngine::Random;
using OrvixEngine::Vector3;

void SpawnRandomizer::Awake()
{
    selfTransform = get_transform();
    baseScale = selfTransform->get_localScale();
}

void SpawnRandomizer::OnPoolSpawned()
{
    OrvixEngine::Transform* self = ScriptNullCheck(selfTransform);
    // Scales from baseScale, not the current scale, so factors do not compound over uses: with a
    // base of 2, a draw of 1.5 gives 3 and a later draw of 0.5 gives 1.
    if (randomScale)
        self->set_localScale(Vector3::Multiply(baseScale, Random::Range(minScale, maxScale)));
    if (randomRoll)
    {
        const float roll = Random::Range(minRoll, maxRoll);
        // As the right-hand factor, the roll turns about the object's own z axis.
        self->set_rotation(
            Quaternion::Multiply(self->get_rotation(), Quaternion::Euler(0.0f, 0.0f, roll)));
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(SpawnRandomizer, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(selfTransform, baseScale);
    ORVIX_FIELDS(randomScale, randomRoll, minScale, maxScale, minRoll, maxRoll);
    ORVIX_METHODS(Awake, OnPoolSpawned);
}
} // namespace
} // namespace Kelvandor::WeaponKit
