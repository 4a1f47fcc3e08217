// The weapon kit's one object pool: every effect prefab's instances and every
// clip's sound players are made at wake, parented under the pool's object and
// inactive; afterwards they are handed out and taken back by their active
// flag, never made or destroyed. Hand-out and take-back are announced to the
// instance and its children by the broadcasts "OnPoolSpawned" and
// "OnPoolDespawned". Reached through `activeInstance`. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
// The tables' keys are compared and hashed as objects: their classes are
// complete wherever the tables are used.
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor::WeaponKit
{
struct WeaponEffectPool : OrvixEngine::MonoBehaviour
{
    using EffectTable =
        System::Collections::Generic::Dictionary<OrvixEngine::Transform*,
                                                 ScriptArray<OrvixEngine::Transform*>*>;
    using SoundTable =
        System::Collections::Generic::Dictionary<OrvixEngine::AudioClip*,
                                                 ScriptArray<OrvixEngine::AudioSource*>*>;

    // The pool that woke last.
    static inline WeaponEffectPool* activeInstance;

    ScriptArray<OrvixEngine::Transform*>* effectPrefabs;
    // Instances of the prefab at the same index.
    ScriptArray<std::int32_t>* effectCounts;
    // One sound player; its object carries an AudioSource.
    OrvixEngine::Transform* soundPrefab;
    ScriptArray<OrvixEngine::AudioClip*>* soundClips;
    ScriptArray<std::int32_t>* soundCounts;
    // Built at wake, never resized; instances in creation order.
    EffectTable* effectTable;
    SoundTable* soundTable;

    static System::String* SpawnedMessage() { return ORVIX_STR("OnPoolSpawned"); }
    static System::String* DespawnedMessage() { return ORVIX_STR("OnPoolDespawned"); }

    void Awake();
    // The first free instance of `prefab` placed under `parent` (null: at the
    // root) at the world pose, activated and told; null when all are busy.
    OrvixEngine::Transform* SpawnEffect(OrvixEngine::Transform* prefab,
                                        OrvixEngine::Transform* parent,
                                        OrvixEngine::Vector3 position,
                                        OrvixEngine::Quaternion rotation);
    // As SpawnEffect for a sound player of `clip`; the rotation is not set.
    OrvixEngine::AudioSource* SpawnSound(OrvixEngine::AudioClip* clip,
                                         OrvixEngine::Transform* parent,
                                         OrvixEngine::Vector3 position);
    // Tells the item, then deactivates it; its parent stays.
    void Despawn(OrvixEngine::Transform* item);

private:
    // A fresh inactive instance of the prefab under the pool.
    OrvixEngine::Transform* MakeInstance(OrvixEngine::Transform* prefab);
};
} // namespace Kelvandor::WeaponKit
