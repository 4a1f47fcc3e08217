// Small behaviours that keep scene objects moving or change their look: the
// hover bob (Perlin noise on the local y; the racer controller tweens its
// amplitude and restarts or stops it), the axis spinner (a fixed turn every
// frame; the chaser's run animation), the particle cap (at most ten live
// particles) and the material tint (a texture and a red glow on the
// materials of one shader). Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Texture;
}

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct HoverBob;
struct AxisSpinner;

// Every frame until stopped: HoverBob::BobStep.
struct HoverBobRoutine : ScriptIterator
{
    HoverBob* owner;

    bool MoveNext_Impl();
};

// Every frame until stopped: AxisSpinner::SpinStep.
struct AxisSpinRoutine : ScriptIterator
{
    AxisSpinner* owner;

    bool MoveNext_Impl();
};

struct HoverBob : OrvixEngine::MonoBehaviour
{
    // Height of the bob above the start height; tweened by name.
    float amplitude;
    // Multiplier of the engine time in the noise.
    float frequency;
    // The local position when the behaviour started.
    OrvixEngine::Vector3 startPosition;

    void Ctor();
    void Start();
    // Stops every routine of the bob, then starts the bob routine.
    void Restart();
    void StopBob();
    // One frame of the bob: y = start y + amplitude x noise(time x frequency,
    // 0); x and z stay where they are.
    void BobStep();
    System::Collections::IEnumerator* CreateBobRoutine();
};

struct AxisSpinner : OrvixEngine::MonoBehaviour
{
    float degreesPerFrame;
    // In the object's own space; set in the scene.
    OrvixEngine::Vector3 axis;

    void Ctor();
    // Stops every routine of the spinner, then starts the spin routine.
    void Restart();
    void StopSpin();
    // One frame of the spin: `degreesPerFrame` about `axis` (so the speed
    // follows the frame rate).
    void SpinStep();
    System::Collections::IEnumerator* CreateSpinRoutine();
};

// Keeps at most the first ten live particles the system hands back, once a
// frame after the system's own update.
struct ParticleCap : OrvixEngine::MonoBehaviour
{
    using Particle = OrvixEngine::ParticleSystem::Particle;
    static constexpr std::int32_t kKept = 10;

    OrvixEngine::ParticleSystem* particles;
    ScriptArray<Particle>* buffer;

    void Start();
    void LateUpdate();
};

// Gives the renderer's own materials of one shader texture A or B and a red
// glow (opaque with A, alpha 100/255 with B). For scene controls to call;
// none in the game's scenes does yet.
struct MaterialTint : OrvixEngine::MonoBehaviour
{
    static System::String* TintShaderName() { return ORVIX_STR("Race/TintedGlow"); }
    static System::String* SwapTextureProperty() { return ORVIX_STR("_SwapTex"); }
    static System::String* GlowColorProperty() { return ORVIX_STR("_GlowColor"); }

    OrvixEngine::Texture* textureA;
    OrvixEngine::Texture* textureB;

    void ApplyTintA();
    void ApplyTintB();

private:
    void Apply(OrvixEngine::Texture* texture, float glowAlpha);
};
} // namespace Kelvandor
