/*
 * The bob and the spinner each pair a step method, which does one frame's work, with an endless
 * iterator that calls it once a frame. Nothing moves until Restart is called, and Restart stops
 * the old routine first so that only one runs. The particle cap works by itself every frame, while
 * the tint acts only when one of its two methods is called.
 */
#include "Scripts/Game/Race/AmbientMotion.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;

// The step comes before the yield, so the first one runs as soon as the routine starts. Yielding
// null waits for the next frame, and as the loop has no exit, the routine ends only when it is
// stopped from outside.
bool HoverBobRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->BobStep();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

// Same shape as the bob routine: one turn, then a wait of one frame.
bool AxisSpinRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->SpinStep();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void HoverBob::Ctor()
{
    amplitude = 1.0f;
    frequency = 1.0f;
}

// BobStep measures from this height, so it must be stored before the first step. Restart does not
// take it again: an object moved up or down since then goes back to bobbing above its old height.
void HoverBob::Start()
{
    startPosition = get_transform()->get_localPosition();
}

void HoverBob::Restart()
{
    StopAllCoroutines();
    StartCoroutine(CreateBobRoutine());
}

// The object stays at the height of its last step; it is not put back at the start height.
void HoverBob::StopBob()
{
    StopAllCoroutines();
}

void HoverBob::BobStep()
{
    OrvixEngine::Transform* transform = get_transform();
    const Vector3 current = transform->get_localPosition();
    // Perlin noise lies in [0, 1]: the object rises by up to `amplitude`.
    const float noise =
        OrvixEngine::Mathf::PerlinNoise(OrvixEngine::Time::get_time() * frequency, 0.0f);
    // The height is worked out from the start and not from the current y, so steps never add up to
    // a drift. With start y 2, amplitude 0.5 and noise 0.6 the object sits at 2.3.
    transform->set_localPosition(
        Vector3{current.x, startPosition.y + amplitude * noise, current.z});
}

// Only builds the iterator and ties it to this object; StartCoroutine is what sets it running.
System::Collections::IEnumerator* HoverBob::CreateBobRoutine()
{
    auto* routine = ScriptNew<HoverBobRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void AxisSpinner::Ctor()
{
    degreesPerFrame = 1.0f;
}

void AxisSpinner::Restart()
{
    // Stopping first matters more here than for the bob, because turns add up: two routines
    // running at once would double the speed.
    StopAllCoroutines();
    StartCoroutine(CreateSpinRoutine());
}

void AxisSpinner::StopSpin()
{
    StopAllCoroutines();
}

void AxisSpinner::SpinStep()
{
    // One degree a frame is 60 degrees a second at 60 frames a second, and 30 at half that rate.
    get_transform()->Rotate(axis, degreesPerFrame, OrvixEngine::Space::Self);
}

System::Collections::IEnumerator* AxisSpinner::CreateSpinRoutine()
{
    auto* routine = ScriptNew<AxisSpinRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void ParticleCap::Start()
{
    particles = GetComponent<OrvixEngine::ParticleSystem>();
    // Allocated once and reused by each LateUpdate; its length is what sets the cap.
    buffer = ScriptArrayNew<Particle>(kKept);
}

void ParticleCap::LateUpdate()
{
    OrvixEngine::ParticleSystem* system = ScriptNullCheck(particles);
    // The read stops at the buffer's length: writing those back drops the
    // rest and leaves the ten kept unchanged.
    const std::int32_t count = system->GetParticles(buffer);
    // With 25 live particles the count is 10 and 15 vanish; with 4 it is 4 and all of them stay.
    system->SetParticles(buffer, count);
}

void MaterialTint::ApplyTintA()
{
    Apply(textureA, 1.0f);
}

void MaterialTint::ApplyTintB()
{
    // About 0.39, against full alpha for texture A.
    Apply(textureB, 100.0f / 255.0f);
}

void MaterialTint::Apply(OrvixEngine::Texture* texture, float glowAlpha)
{
    auto* renderer = ScriptNullCheck(GetComponent<OrvixEngine::Renderer>());
    // The renderer's own instances: a shared material stays as it is.
    ScriptArray<OrvixEngine::Material*>* materials = renderer->get_materials();
    for (std::int32_t i = 0; i < materials->Length(); ++i)
    {
        OrvixEngine::Material* material = materials->AtUnchecked(i);
        if (material == nullptr)
            continue;
        OrvixEngine::Shader* shader = material->get_shader();
        // Shaders are told apart by exact name, so renaming the shader means changing
        // TintShaderName too, or the tint silently does nothing.
        if (shader == nullptr || !System::String::op_Equality(shader->get_name(), TintShaderName()))
            continue;
        material->SetTexture(SwapTextureProperty(), texture);
        material->SetColor(GlowColorProperty(), OrvixEngine::Color{1.0f, 0.0f, 0.0f, glowAlpha});
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(HoverBobRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // Calls to the iterator's MoveNext reach MoveNext_Impl through this override.
    builder.Override<&HoverBobRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(AxisSpinRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&AxisSpinRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(HoverBob, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // The tween finds `amplitude` by name, so a rename has to be made there as well.
    ORVIX_FIELDS(amplitude, frequency, startPosition);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Restart, StopBob, BobStep, CreateBobRoutine);
}
ORVIX_SCRIPT_CLASS(AxisSpinner, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(degreesPerFrame, axis);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Restart, StopSpin, SpinStep, CreateSpinRoutine);
}
ORVIX_SCRIPT_CLASS(ParticleCap, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(particles, buffer);
    ORVIX_METHODS(Start, LateUpdate);
}
ORVIX_SCRIPT_CLASS(MaterialTint, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(textureA, textureB);
    ORVIX_METHODS(ApplyTintA, ApplyTintB);
}
} // namespace
} // namespace Kelvandor
