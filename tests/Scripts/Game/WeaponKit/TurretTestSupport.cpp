/*
 * Builds a turret with its effect pool, audio controller and targets, and gives tests the means to
 * drive it and read what it did. SetUp puts the device, physics, sound and input in place;
 * MakeTurret then fills the pool and the controllers, so it must run before any helper that reads
 * the pool. Frame carries one step of input, scripts and physics. The prefabs made for the
 * controller's fields carry a probe that logs a spawn with the shell count at that moment, so a
 * log line shows whether the shells came before the shot.
 */
#include "tests/Scripts/Game/WeaponKit/TurretTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Support/ColoredShaderText.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace KelvandorTests
{
using Kelvandor::WeaponKit::WeaponAudioController;
using Kelvandor::WeaponKit::WeaponEffectController;
using Kelvandor::WeaponKit::WeaponEffectPool;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

namespace
{
MemoryBufferGfxDevice& Device()
{
    // Allocated once and never deleted, so the tests of a process share one device and no
    // destructor runs for it at exit.
    static MemoryBufferGfxDevice* s_Device = new MemoryBufferGfxDevice();
    return *s_Device;
}

int Particles(OrvixEngine::ParticleSystem* system)
{
    // Room for 64 records, and the call is given the same limit; a test that expects more
    // particles in one system needs both raised.
    ParticleRecord records[64];
    return static_cast<::ParticleSystem*>(system->GetCachedPtr())->GetParticles(records, 64);
}

using PrefabField = Transform* WeaponEffectController::*;
// Ties a prefab's name to the controller field it is stored in, so one table serves to create the
// prefabs, look them up by name and assign them.
struct NamedField
{
    const char* name;
    PrefabField field;
};
// Takes the text and the member pointer from one token, so the two cannot drift apart:
// KIT_FIELD(flame) gives "flame" and &WeaponEffectController::flame.
#define KIT_FIELD(name)                                                                            \
    {                                                                                              \
#name, &WeaponEffectController::name                                                       \
    }
// The position in this table is also the index in the pool's prefab and count arrays and in
// m_PrefabNames. There are 28 entries, so a test's first extra prefab lands at index 28.
const NamedField kPrefabFields[] = {
    KIT_FIELD(vulcanProjectile),
    KIT_FIELD(vulcanMuzzle),
    KIT_FIELD(vulcanImpact),
    KIT_FIELD(soloGunProjectile),
    KIT_FIELD(soloGunMuzzle),
    KIT_FIELD(soloGunImpact),
    KIT_FIELD(sniperBeam),
    KIT_FIELD(sniperMuzzle),
    KIT_FIELD(sniperImpact),
    KIT_FIELD(shotgunPellets),
    KIT_FIELD(shotgunMuzzle),
    KIT_FIELD(shotgunImpact),
    KIT_FIELD(seekerProjectile),
    KIT_FIELD(seekerMuzzle),
    KIT_FIELD(seekerImpact),
    KIT_FIELD(railGunBeam),
    KIT_FIELD(railGunMuzzle),
    KIT_FIELD(railGunImpact),
    KIT_FIELD(plasmaGunProjectile),
    KIT_FIELD(plasmaGunMuzzle),
    KIT_FIELD(plasmaGunImpact),
    KIT_FIELD(plasmaBeam),
    KIT_FIELD(plasmaBeamHeavy),
    KIT_FIELD(lightningBeam),
    KIT_FIELD(flame),
    KIT_FIELD(laserImpulseProjectile),
    KIT_FIELD(laserImpulseMuzzle),
    KIT_FIELD(laserImpulseImpact),
};
#undef KIT_FIELD
} // namespace

// Logs the spawn with the total of shells out on all barrels at this instant. A shot from a single
// barrel that reads shells=1 was spawned after its shell, shells=0 before it. Without a turret
// s_Shells is null and the total stays 0.
void ShotProbe::OnPoolSpawned()
{
    int shells = 0;
    if (s_Shells != nullptr)
        for (std::int32_t i = 0; i < s_Shells->Length(); ++i)
            shells += Particles(s_Shells->At(i));
    std::string name = ScriptStringToUTF8(get_gameObject()->get_name());
    // Erases from the suffix to the end of the name, so a pooled "flame(Clone)" is logged as
    // "flame", the name the tests use for the prefab.
    const std::size_t clone = name.find("(Clone)");
    if (clone != std::string::npos)
        name.erase(clone);
    const Vector3 at = get_transform()->get_position();
    // A line reads like "spawned flame shells=1 active=1 at=(0.0,0.0,2.0)". Positions are rounded
    // to one decimal, and LoggedX depends on the "at=(" marker.
    ScriptNullCheck(PoolMessageProbe::s_Log)
        ->Add(System::String::Concat("spawned ", ScriptStringNew(name.c_str()), " shells=", shells,
                                     " active=", get_gameObject()->get_activeSelf() ? 1 : 0,
                                     " at=(", ScriptToString(at.x, "F1"), ",",
                                     ScriptToString(at.y, "F1"), ",", ScriptToString(at.z, "F1"),
                                     ")"));
}

void TurretTest::SetUp()
{
    WeaponKitTest::SetUp();
    SetGfxDevice(&Device());
    SetRealGfxDevice(&Device());
    ResetDeviceCaps();
    // The physics library stays loaded from one test to the next, so only the first test in a
    // process initialises it.
    if (!IsPhysXLoaded())
        InitializePhysics();
    ASSERT_TRUE(IsPhysXLoaded());
    m_Physics = static_cast<PhysicsManager*>(Object::CreateByClassID(
        PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Physics->Reset();
    SetGlobalManager(kManagerPhysicsManager, m_Physics);
    m_Sound.Start("/usr/share/sounds/freedesktop/stereo");
    // A fatal assertion inside a helper returns from that helper only; this check stops SetUp here
    // before a clip is asked of a sound system that did not start.
    ASSERT_FALSE(HasFatalFailure());
    m_Clip = m_Sound.Clip("bell.oga", 2, 1.0f);
    m_Input = SharedInputManager();
    m_Input->ResetInputState();
    Timers();
    // These statics outlive a test, so they are cleared at both ends; otherwise the probe would
    // count the shells of an earlier turret.
    ShotProbe::s_Shells = nullptr;
    WeaponEffectController::activeInstance = nullptr;
}

void TurretTest::TearDown()
{
    m_Input->ResetInputState();
    ShotProbe::s_Shells = nullptr;
    WeaponEffectController::activeInstance = nullptr;
    // The base teardown comes before sound, physics and the device are taken away, so whatever it
    // destroys can still reach them.
    WeaponKitTest::TearDown();
    m_Sound.Stop();
    // The global slot is emptied before the manager is destroyed, so it never points at a dead
    // object.
    SetGlobalManager(kManagerPhysicsManager, nullptr);
    DestroyObjectNow(m_Physics);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ResetDeviceCaps();
}

OrvixEngine::Material* TurretTest::KitMaterial()
{
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    // The native shader is recorded by instance ID, while the script material made from it below
    // goes through Keep.
    m_Made.push_back(shader->GetInstanceID());
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 +
        "\" }";
    // The same program text fills both the vertex and the fragment block. The defaults are a white
    // tint and a flash amount of 0, so a test sees a change as soon as a script writes another
    // value.
    shader->SetScriptText("Shader \"Tests/Kit\" { Properties { _MainTex (\"Tex\", 2D) = "
                          "\"white\" {} _TintColor (\"Tint\", Color) = (1,1,1,1) _FlashAmount "
                          "(\"Flash\", Float) = 0 } SubShader { Pass { Program \"vp\" { " +
                              program + " } Program \"fp\" { " + program + " } } } }",
                          0);
    return Keep(ScriptNew<OrvixEngine::Material>(WrapperOf<OrvixEngine::Shader>(shader)));
}

OrvixEngine::Texture* TurretTest::SmallTexture()
{
    return Keep(ScriptNew<OrvixEngine::Texture2D>(4, 4));
}

namespace
{
// Looks into the native material's saved properties rather than asking the script wrapper. The
// result refers into the material's own map, so it is good only while the material lives; kNone is
// static because a reference to it is returned when _MainTex has no entry.
const Orvix::OrvixTexEnv& MainTexEnv(OrvixEngine::Material* material)
{
    static const Orvix::OrvixTexEnv kNone{};
    auto* native = static_cast<Orvix::Material*>(material->GetCachedPtr());
    const auto& envs = native->GetSavedProperties().m_TexEnvs;
    const auto found = envs.find(OrvixEngine::Shader::PropertyToID(ORVIX_STR("_MainTex")));
    return found == envs.end() ? kNone : found->second;
}
} // namespace

float TurretTest::TextureScaleX(OrvixEngine::Material* material)
{
    return MainTexEnv(material).m_Scale.x;
}

float TurretTest::TextureOffsetX(OrvixEngine::Material* material)
{
    return MainTexEnv(material).m_Offset.x;
}

// Extra prefabs must be in m_ExtraPrefabs before the call, because the pool's arrays are sized
// here. They follow the table's entries and get neither a probe nor a controller field from this
// method.
void TurretTest::MakeTurret(int barrels)
{
    const int fieldCount = static_cast<int>(std::size(kPrefabFields));
    auto* prefabs =
        ScriptArrayNew<Transform*>(fieldCount + static_cast<std::int32_t>(m_ExtraPrefabs.size()));
    auto* counts = ScriptArrayNew<std::int32_t>(prefabs->Length());
    m_PrefabNames.clear();
    for (int i = 0; i < fieldCount; ++i)
    {
        Transform* prefab = Prefab(kPrefabFields[i].name);
        prefab->get_gameObject()->AddComponent<ShotProbe>();
        prefabs->At(i) = prefab;
        counts->At(i) = 8;
        m_PrefabNames.push_back(kPrefabFields[i].name);
    }
    for (std::size_t i = 0; i < m_ExtraPrefabs.size(); ++i)
    {
        prefabs->At(fieldCount + static_cast<std::int32_t>(i)) = m_ExtraPrefabs[i];
        counts->At(fieldCount + static_cast<std::int32_t>(i)) = 8;
        m_PrefabNames.push_back(
            ScriptStringToUTF8(m_ExtraPrefabs[i]->get_gameObject()->get_name()));
    }
    Transform* player = Prefab("Player");
    auto* source = player->get_gameObject()->AddComponent<OrvixEngine::AudioSource>();
    // With play-on-awake left on, a player would sound merely by being activated, without a call
    // from the audio controller.
    NativeFromScriptingWrapperChecked<::AudioSource>(source)->m_PlayOnAwake = false;
    player->get_gameObject()->AddComponent<ShotProbe>();
    // One clip with a count of 64 serves all sounds, because every clip field below is given that
    // same clip. Tests therefore cannot tell two sounds apart by their clip.
    m_Pool = Pool(prefabs, counts, player, Array<OrvixEngine::AudioClip>({m_Clip}), Counts({64}));

    m_Audio = Keep(Make("Audio", nullptr, false))->AddComponent<WeaponAudioController>();
    OrvixEngine::AudioClip** shots[] = {
        &m_Audio->vulcanShotClip,          &m_Audio->soloGunShotClip,
        &m_Audio->sniperShotClip,          &m_Audio->shotgunShotClip,
        &m_Audio->seekerShotClip,          &m_Audio->railGunShotClip,
        &m_Audio->plasmaGunShotClip,       &m_Audio->laserImpulseShotClip,
        &m_Audio->plasmaBeamOpenClip,      &m_Audio->plasmaBeamCloseClip,
        &m_Audio->plasmaBeamHeavyOpenClip, &m_Audio->plasmaBeamHeavyCloseClip,
        &m_Audio->lightningOpenClip,       &m_Audio->lightningCloseClip,
        &m_Audio->flameOpenClip,           &m_Audio->flameCloseClip,
        &m_Audio->plasmaBeamLoopClip,      &m_Audio->plasmaBeamHeavyLoopClip,
        &m_Audio->lightningLoopClip,       &m_Audio->flameLoopClip};
    for (OrvixEngine::AudioClip** clip : shots)
        *clip = m_Clip;
    WeaponAudioController::Clips** hits[] = {
        &m_Audio->vulcanHitClips,    &m_Audio->soloGunHitClips,     &m_Audio->sniperHitClips,
        &m_Audio->shotgunHitClips,   &m_Audio->seekerHitClips,      &m_Audio->railGunHitClips,
        &m_Audio->plasmaGunHitClips, &m_Audio->laserImpulseHitClips};
    for (WeaponAudioController::Clips** list : hits)
        *list = Array<OrvixEngine::AudioClip>({m_Clip});
    // Activated only after all clip fields are set, so no start-up code runs against empty ones.
    // The turret below is held back for the same reason.
    m_Audio->get_gameObject()->SetActive(true);

    OrvixEngine::GameObject* turret = Keep(Make("Turret", nullptr, false));
    m_Barrels.clear();
    auto* barrelArray = ScriptArrayNew<Transform*>(barrels);
    auto* shellArray = ScriptArrayNew<OrvixEngine::ParticleSystem*>(barrels);
    for (int i = 0; i < barrels; ++i)
    {
        Transform* barrel = Make("Barrel", turret->get_transform())->get_transform();
        barrel->set_position(Vector3{BarrelX(i), 0.0f, 2.0f});
        barrelArray->At(i) = barrel;
        m_Barrels.push_back(barrel);
        // Asleep until the controller wakes it.
        OrvixEngine::GameObject* shell = Make("Shells", barrel, false);
        shellArray->At(i) = shell->AddComponent<OrvixEngine::ParticleSystem>();
    }
    ShotProbe::s_Shells = shellArray;
    m_Controller = turret->AddComponent<WeaponEffectController>();
    m_Controller->barrels = barrelArray;
    m_Controller->shellEmitters = shellArray;
    // The fields receive the very transforms given to the pool, which are the keys of its effect
    // table; a copy would not be found there.
    for (int i = 0; i < fieldCount; ++i)
        m_Controller->*kPrefabFields[i].field = prefabs->At(i);
    turret->SetActive(true);
    // One frame lets the start-up code run; the shells and log lines it leaves are then dropped,
    // so a test begins with its own.
    Frame(0.025);
    ClearShells();
    Messages();
}

// Runs one frame with a key held for just that frame; 0 means no key. The key goes down before
// input is processed so the scripts of this frame see it.
void TurretTest::Frame(double seconds, int key)
{
    if (key != 0)
        m_Input->SetKeyState(key, true);
    m_Input->ProcessInput(static_cast<float>(seconds));
    RunTestFrame(seconds);
    // The next frame's physics step, which applies this frame's pushes.
    StepPhysics(static_cast<float>(seconds));
    m_Input->ClearPerFrameState();
    // Released after the per-frame state is cleared, so that the clear does not wipe out the
    // release before the next frame.
    if (key != 0)
        m_Input->SetKeyState(key, false);
    // Off unless a test asks for it; particles then do not age, and shell counts simply add up
    // over the frames.
    if (m_StepParticles)
    {
        ::ParticleSystem::BeginUpdateAll(OrvixEngine::Time::get_deltaTime());
        ::ParticleSystem::EndUpdateAll();
    }
}

void TurretTest::StepPhysics(float seconds)
{
    m_Physics->StepScene(seconds);
}

// Sets the mouse button and leaves it so, unlike the key of Frame. Calls with true, true, false
// make one press, a held frame and a release.
void TurretTest::TriggerFrame(double seconds, bool held)
{
    m_Input->SetKeyState(kKeyCodeMouse0, held);
    Frame(seconds);
}

std::vector<int> TurretTest::ShellCounts()
{
    std::vector<int> counts;
    for (std::int32_t i = 0; i < m_Controller->shellEmitters->Length(); ++i)
        counts.push_back(Particles(m_Controller->shellEmitters->At(i)));
    return counts;
}

void TurretTest::ClearShells()
{
    // Lets a test call this before it has made a turret.
    if (m_Controller == nullptr)
        return;
    for (std::int32_t i = 0; i < m_Controller->shellEmitters->Length(); ++i)
        static_cast<::ParticleSystem*>(m_Controller->shellEmitters->At(i)->GetCachedPtr())
            ->Clear(false);
}

// A timer asked to be removed can still be in the list, so it is counted only if it is live and
// not pending removal. Of three timers, one dead and one pending, the result is 1.
int TurretTest::LiveTimers()
{
    auto* service = ScriptNullCheck(static_cast<Kelvandor::WeaponKit::WeaponTimerService*>(
        Kelvandor::WeaponKit::WeaponTimerService::activeInstance));
    int live = 0;
    for (Kelvandor::WeaponKit::WeaponTimer* timer : *service->timers)
        live += timer->isLive && !service->pendingRemovals->Contains(timer->timerHandle) ? 1 : 0;
    return live;
}

// Relies on m_PrefabNames and the pool's prefabs sharing their index; of two equal names the first
// wins. An unknown name fails the test but does not stop it, so callers must cope with null.
Transform* TurretTest::PrefabNamed(const char* prefab)
{
    for (std::size_t i = 0; i < m_PrefabNames.size(); ++i)
        if (m_PrefabNames[i] == prefab)
            return m_Pool->effectPrefabs->At(static_cast<std::int32_t>(i));
    ADD_FAILURE() << "no prefab " << prefab;
    return nullptr;
}

// Gives the active instances in the pool's array order, which need not be the order they were
// handed out in. An unknown prefab gives an empty list.
std::vector<Transform*> TurretTest::Handed(const char* prefab)
{
    std::vector<Transform*> busy;
    Transform* key = PrefabNamed(prefab);
    if (key == nullptr)
        return busy;
    ScriptArray<Transform*>* items = m_Pool->effectTable->get_Item(key);
    for (std::int32_t i = 0; i < items->Length(); ++i)
        if (items->At(i)->get_gameObject()->get_activeSelf())
            busy.push_back(items->At(i));
    return busy;
}

// Puts back everything that is out, effects first, then sound players, and drops the log lines so
// the next check starts clean. Inactive items are skipped, as they are already in the pool.
void TurretTest::ReturnAll()
{
    for (auto pair : *m_Pool->effectTable)
        for (std::int32_t i = 0; i < pair.Value->Length(); ++i)
            if (pair.Value->At(i)->get_gameObject()->get_activeSelf())
                m_Pool->Despawn(pair.Value->At(i));
    for (auto pair : *m_Pool->soundTable)
        for (std::int32_t i = 0; i < pair.Value->Length(); ++i)
            if (OrvixEngine::AudioSource* player = pair.Value->At(i);
                player->get_gameObject()->get_activeSelf())
            {
                // Stopped while its object is still active, then handed back.
                player->Stop();
                m_Pool->Despawn(player->get_transform());
            }
    Messages();
}

float TurretTest::LoggedX(const std::string& line)
{
    const std::size_t at = line.find("at=(");
    // The marker is four characters long, and strtof stops at the comma, so "at=(1.5,0.0,2.0)"
    // gives 1.5. A line without a position gives 1e9, far from any barrel, so a comparison with a
    // barrel's x fails.
    return at == std::string::npos ? 1e9f : std::strtof(line.c_str() + at + 4, nullptr);
}

// Without a body the box is still made and can be hit, but the result is null.
OrvixEngine::Rigidbody* TurretTest::Target(Vector3 at, Vector3 size, bool body)
{
    OrvixEngine::GameObject* box = Keep(Make("Target"));
    box->set_layer(8);
    box->get_transform()->set_position(at);
    box->AddComponent<OrvixEngine::BoxCollider>()->set_size(size);
    if (!body)
        return nullptr;
    auto* rigidbody = box->AddComponent<OrvixEngine::Rigidbody>();
    // With gravity off, the box moves only when something pushes it.
    rigidbody->set_useGravity(false);
    return rigidbody;
}

namespace
{
ORVIX_SCRIPT_CLASS(ShotProbe, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // The shell array is declared to the script runtime as a static field, and OnPoolSpawned as a
    // method, since nothing here calls it directly.
    ORVIX_STATIC_FIELDS(s_Shells);
    ORVIX_METHODS(OnPoolSpawned);
}
} // namespace
} // namespace KelvandorTests
