// The race's presentation over 600 frames of 1/30 s: the racer's tracking
// routine, the chaser's follow routine at half energy, 3 hover bobs, 2 axis spinners, a 2 x 2
// texture sheet and a particle cap on a system kept full at 200 particles, beside the same
// transform, material and particle writes made by a plain loop over the
// same kind of engine objects, with the same engine frames. The ratio of the
// two is the script layer's cost on top of the writes themselves.
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/TextureSheetAnimator.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Support/MemoryBufferGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
using Kelvandor::AxisSpinner;
using Kelvandor::HoverBob;
using Kelvandor::ParticleCap;
using Kelvandor::TextureSheetAnimator;
using OrvixEngine::GameObject;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

constexpr int kFrames = 600;
// One pass of 600 frames is 20 s of engine time, enough for the chaser to settle and for the 0.1 s
// sheet cells to cycle many times.
constexpr double kFrameSeconds = 1.0 / 30.0;
constexpr int kBobs = 3;
constexpr int kSpinners = 2;

// Parenting everything under one root lets a single SetActive on that root switch a whole set on
// or off. A null parent leaves the object at the top level, which is how the two roots are made.
GameObject* Make(const char* name, GameObject* parent)
{
    auto* object = WrapperOf<GameObject>(CreateTestGameObject(name, true));
    if (parent != nullptr)
        object->get_transform()->SetParent(parent->get_transform(), false);
    return object;
}

// A looping system that refills to its 200 particles every frame.
OrvixEngine::ParticleSystem* FullSystem(GameObject* holder)
{
    auto* system = holder->AddComponent<OrvixEngine::ParticleSystem>();
    // A lifetime of 100 s is 3,000 frames, so particles do not die of age within one pass of 600.
    system->set_startLifetime(100.0f);
    // 200 / (1/30) is 6,000 particles a second, which comes to 200 for each frame of 1/30 s.
    system->set_emissionRate(200.0f / static_cast<float>(kFrameSeconds));
    system->Play();
    return system;
}

// The shader declares _MainTex because both sides move that property's offset, the animator
// through its propertyNames and the loop through SetTextureOffset.
OrvixEngine::Material* SheetMaterial(GameObject* holder)
{
    auto* renderer = holder->AddComponent<OrvixEngine::MeshRenderer>();
    auto* material = ScriptNew<OrvixEngine::Material>(
        KelvandorTests::MakeTestShader("Bench/Sheet", "_MainTex (\"Sheet\", 2D) = \"white\" {}"));
    renderer->set_sharedMaterial(material);
    return material;
}

// The particle system and its cap have no field here: after the set-up nothing calls them
// directly, and the engine frames run them while the root is active.
struct Presentation
{
    GameObject* root = nullptr;
    Kelvandor::RacerController* racer = nullptr;
    Kelvandor::Chaser* chaser = nullptr;
    HoverBob* bobs[kBobs] = {};
    AxisSpinner* spinners[kSpinners] = {};
    TextureSheetAnimator* sheet = nullptr;
};

// The same kinds of objects without behaviours, written by the loop.
struct Direct
{
    GameObject* root = nullptr;
    OrvixEngine::Transform* racer = nullptr;
    OrvixEngine::Transform* chaser = nullptr;
    OrvixEngine::Transform* bobs[kBobs] = {};
    OrvixEngine::Transform* spinners[kSpinners] = {};
    OrvixEngine::Material* sheet = nullptr;
    OrvixEngine::ParticleSystem* particles = nullptr;
    ScriptArray<OrvixEngine::ParticleSystem::Particle>* buffer = nullptr;
};

// Both sets live in one engine and go through the same RunTestFrame, so the root of the set that
// is not being measured has to stay inactive.
struct World
{
    Presentation presentation;
    Direct direct;
};

// Built on the first call and shared afterwards. Positions and other state therefore carry over
// from one benchmark run to the next, including the repeated calls the library makes to choose an
// iteration count.
World& TheWorld()
{
    static World world = []
    {
        StartBehaviourTestEngine();
        auto* device = new MemoryBufferGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        World made;

        Presentation& p = made.presentation;
        p.root = Make("Presentation", nullptr);
        p.racer = Make("Racer", p.root)->AddComponent<Kelvandor::RacerController>();
        p.chaser = Make("Chaser", p.root)->AddComponent<Kelvandor::Chaser>();
        for (HoverBob*& bob : p.bobs)
            bob = Make("Bob", p.root)->AddComponent<HoverBob>();
        for (AxisSpinner*& spinner : p.spinners)
        {
            spinner = Make("Spinner", p.root)->AddComponent<AxisSpinner>();
            // The same axis the direct loop passes to Rotate, so both sides turn about Y.
            spinner->axis = Vector3{0.0f, 1.0f, 0.0f};
        }
        GameObject* sheet = Make("Sheet", p.root);
        // Adding a script to an active object would wake it at once, before propertyNames is
        // filled. The object stays inactive until the array holds its name.
        sheet->SetActive(false);
        SheetMaterial(sheet);
        p.sheet = sheet->AddComponent<TextureSheetAnimator>();
        p.sheet->propertyNames = ScriptArrayNew<System::String*>(1);
        p.sheet->propertyNames->At(0) = ScriptStringNew("_MainTex");
        sheet->SetActive(true);
        GameObject* sparks = Make("Sparks", p.root);
        FullSystem(sparks);
        sparks->AddComponent<ParticleCap>();

        Direct& d = made.direct;
        d.root = Make("Direct", nullptr);
        d.racer = Make("Racer", d.root)->get_transform();
        d.chaser = Make("Chaser", d.root)->get_transform();
        for (auto*& bob : d.bobs)
            bob = Make("Bob", d.root)->get_transform();
        for (auto*& spinner : d.spinners)
            spinner = Make("Spinner", d.root)->get_transform();
        d.sheet = SheetMaterial(Make("Sheet", d.root));
        d.particles = FullSystem(Make("Sparks", d.root));
        // Allocated once and as long as the cap's own limit, so the direct loop copies at most
        // kKept particles and allocates no array per frame.
        d.buffer = ScriptArrayNew<OrvixEngine::ParticleSystem::Particle>(ParticleCap::kKept);

        // Starts and Awakes run here; each benchmark switches its own set on.
        RunTestFrame(kFrameSeconds);
        p.root->SetActive(false);
        d.root->SetActive(false);
        return made;
    }();
    return world;
}

void BM_PresentationBehaviours(benchmark::State& state)
{
    Presentation& p = TheWorld().presentation;
    // This has to come before the routines are started, since a coroutine cannot start on an
    // inactive object.
    p.root->SetActive(true);
    // Switching the set off stopped its routines; the game starts them so.
    p.racer->StartTracking();
    Kelvandor::RaceContext::energy = 0.5f;
    p.chaser->StartCoroutine(p.chaser->FollowRoutine());
    for (HoverBob* bob : p.bobs)
        bob->Restart();
    for (AxisSpinner* spinner : p.spinners)
        spinner->Restart();
    for (auto _ : state)
    {
        // No behaviour is called from here: the engine frame alone drives the routines and
        // updates, so the time covers their dispatch as well as their writes.
        for (int frame = 0; frame < kFrames; ++frame)
            RunTestFrame(kFrameSeconds);
    }
    // A routine that stopped early would make the ratio meaningless.
    const float chaserZ = p.chaser->get_transform()->get_localPosition().z;
    // Accepts half a unit either side of -8. The check runs after the timed loop, when at least
    // 600 frames have given the chaser time to close in.
    if (chaserZ < -8.5f || chaserZ > -7.5f)
        state.SkipWithError("the chaser did not follow to its half-energy distance");
    // Left active, these behaviours would also run inside the engine frames of the direct
    // benchmark and be counted in its time.
    p.root->SetActive(false);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PresentationBehaviours)->Unit(benchmark::kMillisecond);

void BM_DirectEngineWrites(benchmark::State& state)
{
    Direct& d = TheWorld().direct;
    d.root->SetActive(true);
    // Kept across passes: 600 frames advance it 200 times, a multiple of 4, so each pass starts
    // again from cell 0.
    std::int32_t cell = 0;
    System::String* sheetProperty = ScriptStringNew("_MainTex");
    Kelvandor::RaceContext::energy = 0.5f;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The engine frame comes first, so the delta time and time read below belong to the
            // frame just run, and its cost is in both benchmarks.
            RunTestFrame(kFrameSeconds);
            const Vector3 racer = d.racer->get_position();
            // Publishes a point one unit ahead of the transform, which itself is not moved: one
            // position read and one static write per frame.
            Kelvandor::RaceContext::racerPosition = Vector3{racer.x, racer.y, racer.z + 1.0f};
            // The chaser's lerp towards the distance the energy sets.
            const Vector3 at = d.chaser->get_localPosition();
            // Full energy gives -16 and zero energy gives -16 + kReach; the 0.5 set above lands
            // halfway between them.
            const float reach =
                -16.0f + Kelvandor::Chaser::kReach * (1.0f - Kelvandor::RaceContext::energy);
            // Each frame covers a fraction of the gap that is left, so the steps shrink as the
            // chaser nears its distance. x is kept and y is drawn to 0.
            d.chaser->set_localPosition(Vector3::Lerp(at, Vector3{at.x, 0.0f, reach},
                                                      OrvixEngine::Time::get_deltaTime() *
                                                          Kelvandor::Chaser::kFollowSpeed));
            // Sampled once per frame and shared by the three bobs, with time as the only
            // coordinate that changes.
            const float noise =
                OrvixEngine::Mathf::PerlinNoise(OrvixEngine::Time::get_time(), 0.0f);
            for (OrvixEngine::Transform* bob : d.bobs)
            {
                const Vector3 at = bob->get_localPosition();
                // The noise replaces the height instead of being added to it, so the bobs do not
                // drift however many passes run.
                bob->set_localPosition(Vector3{at.x, noise, at.z});
            }
            for (OrvixEngine::Transform* spinner : d.spinners)
                spinner->Rotate(Vector3{0.0f, 1.0f, 0.0f}, 1.0f, OrvixEngine::Space::Self);
            // A cell every 0.1 s: every third frame.
            if (frame % 3 == 0)
            {
                cell = (cell + 1) % 4;
                // The column is cell % 2 and the row cell / 2, each half the texture wide: cell 2
                // gives (0, 0.5) and cell 3 gives (0.5, 0.5).
                d.sheet->SetTextureOffset(sheetProperty,
                                          Vector2{0.5f * static_cast<float>(cell % 2),
                                                  0.5f * static_cast<float>(cell / 2)});
            }
            // The inner call runs first: it fills the buffer and returns how many particles it
            // copied, and just that many are written back.
            d.particles->SetParticles(d.buffer, d.particles->GetParticles(d.buffer));
        }
    }
    d.root->SetActive(false);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DirectEngineWrites)->Unit(benchmark::kMillisecond);
} // namespace

// The generated main starts no engine. Whichever benchmark runs first builds the world, so
// filtering to a single one still works.
BENCHMARK_MAIN();
