/*
 * Hands out effect instances and sound players made in advance, so that spawning one instantiates
 * nothing. Awake fills two tables, prefab to instances and clip to players, and the spawn methods
 * and Despawn depend on them. A spawn scans the array under its key for an object whose own active
 * flag is off, places it, switches it on and broadcasts; Despawn broadcasts and switches it off.
 * That flag is the sole record of use, so toggling it elsewhere also changes what the pool
 * considers free.
 */
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::AudioClip;
using OrvixEngine::AudioSource;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::SendMessageOptions;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

Transform* WeaponEffectPool::MakeInstance(Transform* prefab)
{
    auto* instance = ScriptAs<Transform>(
        OrvixEngine::Object::Instantiate(prefab, Vector3::get_zero(), Quaternion::get_identity()));
    // The cleared flag is what marks the new instance as free to SpawnEffect.
    ScriptNullCheck(ScriptNullCheck(instance)->get_gameObject())->SetActive(false);
    instance->set_parent(get_transform());
    return instance;
}

void WeaponEffectPool::Awake()
{
    activeInstance = this;
    // With an empty list no table is made here, and SpawnEffect then stops at its null check
    // instead of returning null.
    if (ScriptNullCheck(effectPrefabs)->Length() > 0)
    {
        effectTable = ScriptNew<EffectTable>();
        for (std::int32_t i = 0; i < effectPrefabs->Length(); ++i)
        {
            Transform* prefab = effectPrefabs->At(i);
            // Counts pair with prefabs by index, so effectCounts needs at least as many entries: a
            // 3 at index 1 makes three instances of effectPrefabs[1]. A count of 0 leaves an empty
            // array, for which SpawnEffect returns null.
            auto* instances = ScriptArrayNew<Transform*>(ScriptNullCheck(effectCounts)->At(i));
            for (std::int32_t n = 0; n < instances->Length(); ++n)
                instances->AtUnchecked(n) = MakeInstance(prefab);
            // Add raises on a repeated key, so a prefab listed twice would end Awake here, before
            // the sound table is built.
            effectTable->Add(prefab, instances);
        }
    }
    if (ScriptNullCheck(soundClips)->Length() > 0)
    {
        soundTable = ScriptNew<SoundTable>();
        for (std::int32_t i = 0; i < soundClips->Length(); ++i)
        {
            AudioClip* clip = soundClips->At(i);
            auto* players = ScriptArrayNew<AudioSource*>(ScriptNullCheck(soundCounts)->At(i));
            for (std::int32_t n = 0; n < players->Length(); ++n)
            {
                // Every player is a copy of the same soundPrefab; only the clip assigned below
                // tells them apart.
                auto* copy = ScriptAs<Transform>(OrvixEngine::Object::Instantiate(
                    soundPrefab, Vector3::get_zero(), Quaternion::get_identity()));
                AudioSource* source = ScriptNullCheck(copy)->GetComponent<AudioSource>();
                ScriptNullCheck(source)->set_clip(clip);
                ScriptNullCheck(source->get_gameObject())->SetActive(false);
                source->get_transform()->set_parent(get_transform());
                players->AtUnchecked(n) = source;
            }
            soundTable->Add(clip, players);
        }
    }
}

// Scans in creation order, so lower indices are reused first: with three instances and the first
// two active, the third is returned. A busy instance is never taken back early, so callers must
// expect null. A prefab that is not a key raises in get_Item.
Transform* WeaponEffectPool::SpawnEffect(Transform* prefab, Transform* parent, Vector3 position,
                                         Quaternion rotation)
{
    ScriptArray<Transform*>* instances = ScriptNullCheck(effectTable)->get_Item(prefab);
    for (std::int32_t i = 0; i < instances->Length(); ++i)
    {
        Transform* instance = instances->AtUnchecked(i);
        GameObject* object = ScriptNullCheck(instance)->get_gameObject();
        // Tests the object's own flag, not the hierarchy's: an instance under an inactive parent
        // still counts as busy.
        if (ScriptNullCheck(object)->get_activeSelf())
            continue;
        // Parent and pose are set while the instance is still inactive, so it is already in place
        // when activation starts its behaviours.
        instance->set_parent(parent);
        instance->set_position(position);
        instance->set_rotation(rotation);
        object->SetActive(true);
        // Sent after activation because a broadcast does not reach inactive objects.
        instance->BroadcastMessage(SpawnedMessage(), SendMessageOptions::DontRequireReceiver);
        return instance;
    }
    return nullptr;
}

// Makes no play call itself; the clip was already assigned in Awake.
AudioSource* WeaponEffectPool::SpawnSound(AudioClip* clip, Transform* parent, Vector3 position)
{
    ScriptArray<AudioSource*>* players = ScriptNullCheck(soundTable)->get_Item(clip);
    for (std::int32_t i = 0; i < players->Length(); ++i)
    {
        AudioSource* source = players->AtUnchecked(i);
        GameObject* object = ScriptNullCheck(source)->get_gameObject();
        if (ScriptNullCheck(object)->get_activeSelf())
            continue;
        Transform* transform = source->get_transform();
        transform->set_parent(parent);
        transform->set_position(position);
        object->SetActive(true);
        source->BroadcastMessage(SpawnedMessage(), SendMessageOptions::DontRequireReceiver);
        return source;
    }
    return nullptr;
}

// Takes a transform, so a sound player is returned through its source's transform. The broadcast
// must precede the deactivation, or the item would not receive it.
void WeaponEffectPool::Despawn(Transform* item)
{
    ScriptNullCheck(item)->BroadcastMessage(DespawnedMessage(),
                                            SendMessageOptions::DontRequireReceiver);
    ScriptNullCheck(item->get_gameObject())->SetActive(false);
}

namespace
{
System::Object* EffectHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("VFX Pool"));
}
System::Object* AudioHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Audio Pool"));
}

ORVIX_SCRIPT_CLASS(WeaponEffectPool, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(activeInstance);
    builder.Field("effectPrefabs", &ORVIX_SELF::effectPrefabs)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&EffectHeader);
    ORVIX_FIELDS(effectCounts);
    builder.Field("soundPrefab", &ORVIX_SELF::soundPrefab)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&AudioHeader);
    ORVIX_FIELDS(soundClips, soundCounts);
    ORVIX_PRIVATE_FIELDS(effectTable, soundTable);
    ORVIX_METHODS(Awake, SpawnEffect, SpawnSound, Despawn);
}
} // namespace
} // namespace Kelvandor::WeaponKit
