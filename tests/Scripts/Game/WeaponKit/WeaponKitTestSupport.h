// Shared by the weapon kit's tests: a fresh scene with the kit's services
// cleared, a timer service, a pool over test prefabs, and a probe component
// that logs the pool's two messages with the state it sees them in.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace KelvandorTests
{
// Logs "<message> <object name> active=<0|1> at=(x,y,z)" for each message.
struct PoolMessageProbe : OrvixEngine::MonoBehaviour
{
    static inline CallLog* s_Log;

    void OnPoolSpawned() { Record("spawned"); }
    void OnPoolDespawned() { Record("despawned"); }

private:
    void Record(const char* message);
};

class WeaponKitTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Kelvandor::WeaponKit::WeaponTimerService* Timers();
    // An inactive stand-in prefab, so its own components stay asleep.
    OrvixEngine::Transform* Prefab(const char* name);
    // A pool woken with these settings (arrays may be null).
    Kelvandor::WeaponKit::WeaponEffectPool*
    Pool(ScriptArray<OrvixEngine::Transform*>* prefabs, ScriptArray<std::int32_t>* counts,
         OrvixEngine::Transform* soundPrefab = nullptr,
         ScriptArray<OrvixEngine::AudioClip*>* clips = nullptr,
         ScriptArray<std::int32_t>* soundCounts = nullptr);
    // An unwoken pool, for calling its wake by hand.
    Kelvandor::WeaponKit::WeaponEffectPool* SleepingPool();

    static ScriptArray<std::int32_t>* Counts(std::initializer_list<std::int32_t> counts);
    template <class T> static ScriptArray<T*>* Array(std::initializer_list<T*> items)
    {
        auto* array = ScriptArrayNew<T*>(static_cast<std::int32_t>(items.size()));
        std::int32_t i = 0;
        for (T* item : items)
            array->At(i++) = item;
        return array;
    }
    // The probe's log since the last call.
    static std::vector<std::string> Messages();
};
} // namespace KelvandorTests
