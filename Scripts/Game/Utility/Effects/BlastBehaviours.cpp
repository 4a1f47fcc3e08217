/*
 * Spawns a blast's debris and flames, pushes bodies around it, and decides when an impact creates
 * such a blast. Each entry method only builds an iterator object, gives it its owner and returns
 * it; the work happens when that iterator is stepped. Flames have one budget, the owner's
 * flameCount, which is spent first on overlapping colliders and then on random probes. The
 * detonator latches a flag when it fires, and stays spent until Rearm clears it.
 */
#include "Scripts/Game/Utility/Effects/BlastBehaviours.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Effects/ParticleEffects.h"
#include "Scripts/Game/Utility/Routes/TransformRestorer.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Collision.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Collider;
using OrvixEngine::Physics;
using OrvixEngine::Quaternion;
using OrvixEngine::Ray;
using OrvixEngine::RaycastHit;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

namespace
{
// The blast's size: a blast without its scaler raises here.
float BlastScale(OrvixEngine::Component& blast)
{
    return ScriptNullCheck(blast.GetComponent<ParticleEffectScaler>())->effectScale;
}

Ray MakeRay(Vector3 origin, Vector3 direction)
{
    Ray ray{};
    ray.Ctor(origin, direction);
    return ray;
}
} // namespace

System::Collections::IEnumerator* BlastDebrisAndFlames::SpawnRoutine()
{
    auto* routine = ScriptNew<BlastSpawnRoutine>();
    // The owner must be set before the routine is returned, because its first step already reads
    // the blast's scale and counts through it.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The flame sits half a unit off the surface along the normal and is not turned to it. With a
// parent it follows that object; a null parent leaves it at the scene root.
void BlastDebrisAndFlames::PlaceFlame(Transform* parent, Vector3 point, Vector3 normal)
{
    OrvixEngine::Object* made = OrvixEngine::Object::Instantiate(flamePrefab, point + normal * 0.5f,
                                                                 Quaternion::get_identity());
    ScriptNullCheck(ScriptCast<Transform>(made))->set_parent(parent);
}

bool BlastSpawnRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    scale = BlastScale(*owner);
    // A fractional limit rounds up: 5 fragments at scale 0.5 give a limit of 2.5, so n runs 0, 1,
    // 2 and three are made.
    for (std::int32_t n = 0;
         static_cast<float>(n) < static_cast<float>(owner->fragmentCount) * scale; ++n)
    {
        ScriptArray<Transform*>* prefabs = ScriptNullCheck(owner->fragmentPrefabs);
        // The upper bound is exclusive, so the length itself is never drawn. The array needs at
        // least one prefab once a fragment is due.
        Transform* prefab = prefabs->At(OrvixEngine::Random::RandomRangeInt(0, prefabs->Length()));
        // Fragments start inside a sphere of radius 3 times the scale, so within 6 units at scale
        // 2.
        const Vector3 position = owner->get_transform()->get_position() +
                                 OrvixEngine::Random::get_insideUnitSphere() * 3.0f * scale;
        OrvixEngine::Object::Instantiate(prefab, position, OrvixEngine::Random::get_rotation());
    }
    // Locals do not outlive this yield, which is why scale, radius and probeDistance are fields of
    // the routine.
    ORVIX_YIELD(nullptr);
    radius = 10.0f * scale;
    PlaceOnOverlaps();
    // Probes lengthen by a tenth of the radius each time. At scale 1 the lengths are 0, 1, 2 and
    // so on up to 9, so the loop ends after ten rays even if flames are left over.
    probeDistance = 0.0f;
    while (owner->flameCount > 0 && probeDistance < radius)
    {
        // Starting one unit above the centre lets downward rays meet the ground on which the blast
        // sits.
        const Ray probe =
            MakeRay(owner->get_transform()->get_position() + Vector3{0.0f, 1.0f, 0.0f},
                    OrvixEngine::Random::get_onUnitSphere());
        RaycastHit hit{};
        if (Physics::Raycast(probe, hit, probeDistance))
        {
            owner->PlaceFlame(nullptr, hit.get_point(), hit.get_normal());
            --owner->flameCount;
        }
        probeDistance += radius * 0.1f;
    }
    ORVIX_ITERATOR_END
}

void BlastSpawnRoutine::PlaceOnOverlaps()
{
    const Vector3 centre = owner->get_transform()->get_position();
    ScriptArray<Collider*>* colliders = Physics::OverlapSphere(centre, radius);
    // The loop stops as soon as the budget is spent, so the order in which the engine returns the
    // colliders decides which ones burn.
    for (std::int32_t i = 0; i < colliders->Length() && owner->flameCount > 0; ++i)
    {
        Collider* collider = ScriptNullCheck(colliders->AtUnchecked(i));
        Transform* surface = collider->get_transform();
        RaycastHit hit{};
        // The ray is tested against this collider alone, so objects in between do not shield it.
        // It aims at the transform's position; if that line misses the collider's shape, no flame
        // is placed and none is used up.
        if (Collider::Internal_Raycast(collider, MakeRay(centre, surface->get_position() - centre),
                                       hit, radius))
        {
            owner->PlaceFlame(surface, hit.get_point(), hit.get_normal());
            --owner->flameCount;
        }
    }
}

System::Collections::IEnumerator* BlastRadialPush::PushRoutine()
{
    auto* routine = ScriptNew<BlastPushRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The wait of one step comes before the colliders are gathered. The debris routine creates its
// fragments ahead of its own first yield, so they can be among the bodies pushed here.
bool BlastPushRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(nullptr);
    {
        const float scale = BlastScale(*owner);
        const float radius = 10.0f * scale;
        const Vector3 centre = owner->get_transform()->get_position();
        ScriptArray<Collider*>* colliders = Physics::OverlapSphere(centre, radius);
        auto* bodies = ScriptNew<System::Collections::Generic::List<OrvixEngine::Rigidbody*>>();
        for (std::int32_t i = 0; i < colliders->Length(); ++i)
        {
            OrvixEngine::Rigidbody* body =
                ScriptNullCheck(colliders->AtUnchecked(i))->get_attachedRigidbody();
            // A body may own several colliders in range. Without the check for duplicates, one
            // with three colliders would be pushed three times. Colliders without a body are left
            // out.
            if (OrvixEngine::Object::op_Inequality(body, nullptr) && !bodies->Contains(body))
                bodies->Add(body);
        }
        // Strength, reach and upward lift all grow with the scale: at strength 4 and scale 2 the
        // impulse is 8, the radius 20 and the lift 2.
        for (OrvixEngine::Rigidbody* body : *bodies)
            body->AddExplosionForce(owner->pushStrength * scale, centre, radius, scale,
                                    OrvixEngine::ForceMode::Impulse);
    }
    ORVIX_ITERATOR_END
}

void ImpactDetonator::FindRestorer()
{
    // This may find nothing. The result is checked only when a blast has to be followed by a
    // restore.
    restorer = GetComponent<TransformRestorer>();
}

System::Collections::IEnumerator*
ImpactDetonator::OnCollisionEnter(OrvixEngine::Collision* collision)
{
    auto* routine = ScriptNew<ImpactDetonatorRoutine>();
    routine->owner = this;
    routine->collision = collision;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Everything is done in the first step, before the only yield.
bool ImpactDetonatorRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    {
        ScriptArray<OrvixEngine::ContactPoint>* contacts =
            ScriptNullCheck(collision)->get_contacts();
        if (owner->get_enabled() && ScriptNullCheck(contacts)->Length() > 0)
        {
            OrvixEngine::ContactPoint contact = contacts->At(0);
            // Only the speed along the contact normal counts. With normal (0, 1, 0), a velocity of
            // (3, -12, 0) gives 12 and passes the default limit of 10, while a glancing (12, -3,
            // 0) gives 3 and does not.
            const float impact = Vector3::Magnitude(
                Vector3::Project(collision->get_relativeVelocity(), contact.get_normal()));
            if (impact > owner->triggerImpactSpeed && !owner->detonated)
            {
                OrvixEngine::Object::Instantiate(owner->blastPrefab, contact.get_point(),
                                                 Quaternion::LookRotation(contact.get_normal()));
                // The flag is set before the message goes out, so handlers already find the
                // detonator spent and further impacts cannot start a second blast.
                owner->detonated = true;
                owner->SendMessage(UtilityNames::DetonatedMessage());
                // With restoreAfterBlast on, which is the default, the object must also carry a
                // TransformRestorer.
                if (owner->restoreAfterBlast)
                    ScriptNullCheck(owner->restorer)->RestoreAfter(owner->restoreDelay);
            }
        }
    }
    ORVIX_YIELD(nullptr);
    ORVIX_ITERATOR_END
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(BlastDebrisAndFlames, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(fragmentPrefabs, flamePrefab, fragmentCount, flameCount);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, SpawnRoutine, PlaceFlame);
}
// The registered name places the routine inside its behaviour, unlike the C++ type, which stands
// alone.
ORVIX_SCRIPT_CLASS_NAMED(BlastSpawnRoutine, kGameImage, kGameNamespace,
                         "BlastDebrisAndFlames/SpawnRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, scale, radius, probeDistance);
    // Stepping the iterator through MoveNext reaches the body above by way of this override.
    builder.Override<&BlastSpawnRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(BlastRadialPush, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(pushStrength);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, PushRoutine);
}
ORVIX_SCRIPT_CLASS_NAMED(BlastPushRoutine, kGameImage, kGameNamespace,
                         "BlastRadialPush/PushRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&BlastPushRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ImpactDetonator, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(blastPrefab, triggerImpactSpeed, restoreAfterBlast, restoreDelay);
    ORVIX_PRIVATE_FIELDS(detonated, restorer);
    ORVIX_CONSTRUCTOR();
    // Rearm has to be listed because it is called by message and not directly.
    ORVIX_METHODS(Awake, FindRestorer, OnCollisionEnter, Rearm);
}
ORVIX_SCRIPT_CLASS_NAMED(ImpactDetonatorRoutine, kGameImage, kGameNamespace,
                         "ImpactDetonator/OnCollisionEnter")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, collision);
    builder.Override<&ImpactDetonatorRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
