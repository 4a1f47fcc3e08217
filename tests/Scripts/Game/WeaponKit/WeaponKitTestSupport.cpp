/*
 * Builds the scenes the weapon kit's tests run in and records what the pool tells its instances.
 * Pools and prefabs start on inactive objects; Pool fills in the settings and then activates its
 * object, so the wake finds them in place. The probe appends to one static log shared by its
 * copies, which Messages hands over and empties. That log and the services' static instances
 * outlive a single test, so SetUp and TearDown both reset them.
 */
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace KelvandorTests
{
using Kelvandor::WeaponKit::WeaponAudioController;
using Kelvandor::WeaponKit::WeaponEffectPool;
using Kelvandor::WeaponKit::WeaponTimerService;

// Reads the world position and the object's own active flag at the time of the call. One decimal
// is kept, so the tiny errors of a rotation don't show in the compared text.
void PoolMessageProbe::Record(const char* message)
{
    const OrvixEngine::Vector3 at = get_transform()->get_position();
    ScriptNullCheck(s_Log)->Add(System::String::Concat(
        message, " ", get_gameObject()->get_name(),
        " active=", get_gameObject()->get_activeSelf() ? 1 : 0, " at=(", ScriptToString(at.x, "F1"),
        ",", ScriptToString(at.y, "F1"), ",", ScriptToString(at.z, "F1"), ")"));
}

void WeaponKitTest::SetUp()
{
    GameScriptTest::SetUp();
    WeaponTimerService::activeInstance = nullptr;
    WeaponEffectPool::activeInstance = nullptr;
    WeaponAudioController::activeInstance = nullptr;
    PoolMessageProbe::s_Log = ScriptNew<CallLog>();
}

void WeaponKitTest::TearDown()
{
    // The base goes first, so the log and the instances stay in place until its teardown has
    // returned.
    GameScriptTest::TearDown();
    WeaponTimerService::activeInstance = nullptr;
    WeaponEffectPool::activeInstance = nullptr;
    WeaponAudioController::activeInstance = nullptr;
    PoolMessageProbe::s_Log = nullptr;
}

WeaponTimerService* WeaponKitTest::Timers()
{
    return Keep(Make("Timers"))->AddComponent<WeaponTimerService>();
}

OrvixEngine::Transform* WeaponKitTest::Prefab(const char* name)
{
    return Keep(Make(name, nullptr, false))->get_transform();
}

WeaponEffectPool* WeaponKitTest::SleepingPool()
{
    return Keep(Make("Pool", nullptr, false))->AddComponent<WeaponEffectPool>();
}

WeaponEffectPool* WeaponKitTest::Pool(ScriptArray<OrvixEngine::Transform*>* prefabs,
                                      ScriptArray<std::int32_t>* counts,
                                      OrvixEngine::Transform* soundPrefab,
                                      ScriptArray<OrvixEngine::AudioClip*>* clips,
                                      ScriptArray<std::int32_t>* soundCounts)
{
    WeaponEffectPool* pool = SleepingPool();
    // The wake raises on a null prefab or clip array, so null becomes an empty one. The counts may
    // stay null beside an empty array, as no index is read from them.
    pool->effectPrefabs = prefabs != nullptr ? prefabs : Array<OrvixEngine::Transform>({});
    pool->effectCounts = counts;
    pool->soundPrefab = soundPrefab;
    pool->soundClips = clips != nullptr ? clips : Array<OrvixEngine::AudioClip>({});
    pool->soundCounts = soundCounts;
    // Must come last: activation runs the wake, which reads the fields set above.
    pool->get_gameObject()->SetActive(true);
    return pool;
}

ScriptArray<std::int32_t>* WeaponKitTest::Counts(std::initializer_list<std::int32_t> counts)
{
    auto* array = ScriptArrayNew<std::int32_t>(static_cast<std::int32_t>(counts.size()));
    std::int32_t i = 0;
    for (std::int32_t count : counts)
        array->At(i++) = count;
    return array;
}

std::vector<std::string> WeaponKitTest::Messages()
{
    // Copied before the clear, so the returned texts don't depend on the log afterwards.
    std::vector<std::string> texts = Texts(PoolMessageProbe::s_Log);
    PoolMessageProbe::s_Log->Clear();
    return texts;
}

namespace
{
ORVIX_SCRIPT_CLASS(PoolMessageProbe, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(s_Log);
    ORVIX_METHODS(OnPoolSpawned, OnPoolDespawned);
}
} // namespace
} // namespace KelvandorTests
