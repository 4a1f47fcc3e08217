// The turret scene of the weapon kit's effect tests, made in code: a pool
// with one small prefab per prefab setting of the effect controller (each
// logging its hand-outs with the shell particles emitted by then), sound
// players of one clip from the Debian sound files, the audio controller,
// four barrels along +z with a shell emitter each, the controller; the
// physics module's scene for target boxes; frames under the manual clock
// with keys and the primary button through the input manager.
#pragma once

#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <string>
#include <vector>

class InputManager;
class PhysicsManager;

namespace OrvixEngine
{
struct Material;
struct Rigidbody;
struct Texture;
} // namespace OrvixEngine

namespace KelvandorTests
{
// The layer of the target boxes.
inline constexpr std::int32_t kTargetLayerMask = 1 << 8;

// Logs "spawned <name> shells=<n> active=<0|1> at=(x,y,z)" at each hand-out,
// n the particles of the shell emitters in `s_Shells`.
struct ShotProbe : OrvixEngine::MonoBehaviour
{
    static inline ScriptArray<OrvixEngine::ParticleSystem*>* s_Shells;

    void OnPoolSpawned();
};

class TurretTest : public WeaponKitTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The turret with `barrels` barrels (and as many shell emitters); the
    // controller started. Barrel i sits at x = BarrelX(i), z = 2, facing +z.
    void MakeTurret(int barrels = 4);
    static float BarrelX(int barrel) { return -1.5f + static_cast<float>(barrel); }
    // One frame and a physics step of its length; `key` (a key code, 0 for
    // none) goes down in it and up after.
    void Frame(double seconds, int key = 0);
    void StepPhysics(float seconds);
    // The primary button held or not through one frame.
    void TriggerFrame(double seconds, bool held);
    // Particle systems stepped by the frame's time after each frame.
    void StepParticles(bool step) { m_StepParticles = step; }

    std::vector<int> ShellCounts();
    void ClearShells();
    // Timers of the service still live and not asked to be removed.
    int LiveTimers();
    // The busy instances of the named prefab, in pool order.
    std::vector<OrvixEngine::Transform*> Handed(const char* prefab);
    OrvixEngine::Transform* PrefabNamed(const char* prefab);
    // Every busy instance and sound player returned.
    void ReturnAll();
    // The x of a logged "at=(x,...)".
    static float LoggedX(const std::string& line);

    // A box collider of size `size` at `at` on layer 8, with a rigid body
    // without gravity unless `body` is false.
    OrvixEngine::Rigidbody* Target(OrvixEngine::Vector3 at, OrvixEngine::Vector3 size,
                                   bool body = true);

    // A material whose shader has the kit's texture, tint and flash
    // properties, on the tests' memory device.
    OrvixEngine::Material* KitMaterial();
    OrvixEngine::Texture* SmallTexture();
    // The main texture's scale and offset x on the material.
    static float TextureScaleX(OrvixEngine::Material* material);
    static float TextureOffsetX(OrvixEngine::Material* material);

    ManualAudio m_Sound;
    InputManager* m_Input = nullptr;
    PhysicsManager* m_Physics = nullptr;
    Kelvandor::WeaponKit::WeaponEffectPool* m_Pool = nullptr;
    Kelvandor::WeaponKit::WeaponAudioController* m_Audio = nullptr;
    Kelvandor::WeaponKit::WeaponEffectController* m_Controller = nullptr;
    OrvixEngine::AudioClip* m_Clip = nullptr;
    std::vector<OrvixEngine::Transform*> m_Barrels;
    // The prefab names in the pool's order.
    std::vector<std::string> m_PrefabNames;
    // Extra prefabs (with their own components) added before MakeTurret.
    std::vector<OrvixEngine::Transform*> m_ExtraPrefabs;
    bool m_StepParticles = false;
};
} // namespace KelvandorTests
