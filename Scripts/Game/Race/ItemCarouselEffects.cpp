// The item carousel's looks of one item: the highlight material's glow, the
// decoration at full strength and the paints with their shine. Main thread.
#include "Scripts/Game/Race/ItemCarousel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using TweenKit::EaseType;

template <void (ItemCarousel::*Method)()>
TweenKit::TweenCallback* CarouselEffectStep(ItemCarousel* carousel)
{
    // Binds the callback to one carousel, with the method fixed at compile time, so the tweens
    // below can call plain member methods that take no arguments.
    return ScriptDelegateNew<TweenKit::TweenCallback, Method>(carousel);
}

// Paint n is the texture named after the texture bundle's key and n + 1.
OrvixEngine::Texture* CarouselPaintTexture(std::int32_t n)
{
    // The index counts from 0 and the names from 1: n = 2 gives a name that ends in 3.
    System::String* name = System::String::Concat(ContentKeys::TextureBundleKey.Get(), n + 1);
    System::String* bundle = ItemCarousel::ItemBundleName(ContentKeys::TextureBundleKey);
    // Without a bundle name the lookup is skipped, but the warning below still reports the paint
    // as missing.
    OrvixEngine::Texture* texture =
        bundle != nullptr ? BundleManager::GetAsset<OrvixEngine::Texture>(bundle, name) : nullptr;
    if (texture == nullptr)
        OrvixEngine::Debug::LogWarning(
            System::String::Concat(ItemCarousel::MissingPaintWarning(), name));
    // A missing paint comes back as null, and ApplyVariant passes that on to the material like any
    // other texture.
    return texture;
}
} // namespace

// Returns the first shared material whose name contains namePart at any position, so slot order
// decides when several match. A dead item, a null namePart, a missing renderer and an empty
// material list all give null, which callers must check.
Material* ItemCarousel::FindMaterial(GameObject* item, System::String* namePart)
{
    if (!Alive(item) || namePart == nullptr)
        return nullptr;
    auto* renderer = item->GetComponent<OrvixEngine::Renderer>();
    if (!Alive(renderer))
        return nullptr;
    ScriptArray<Material*>* materials = renderer->get_sharedMaterials();
    const std::int32_t count = materials != nullptr ? materials->get_Length() : 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Material* material = materials->At(i);
        if (Alive(material) && ScriptNullCheck(material->get_name())->IndexOf(namePart) >= 0)
            return material;
    }
    return nullptr;
}

// Walks from the item to its decoration child, then to that child's own loop child, and takes the
// shared material of the renderer there. A break at any step of the path gives null.
Material* ItemCarousel::DecorMaterial(GameObject* item)
{
    if (!Alive(item))
        return nullptr;
    OrvixEngine::Transform* decor = item->get_transform()->Find(ItemDecorChild());
    OrvixEngine::Transform* loop = decor != nullptr ? decor->Find(LoopTag()) : nullptr;
    auto* renderer = loop != nullptr ? loop->get_gameObject()->GetComponent<OrvixEngine::Renderer>()
                                     : nullptr;
    return Alive(renderer) ? Live(renderer->get_sharedMaterial()) : nullptr;
}

// Puts the item in the steady highlighted look: the given colour at glow strength 0.9. The
// material is returned so that a caller can go on animating it, as SpinItemRoutine does; it is
// null when the item has no highlight material.
Material* ItemCarousel::HighlightItem(GameObject* item, bool stopShowcaseEffect,
                                      OrvixEngine::Color colour)
{
    // Running glow tweens must end first, or their next update would overwrite the 0.9 set below.
    // This is also what stops the endless pulse started by OnGlowPulse.
    TweenKit::Tweens::KillTweensOf(glow);
    Material* material = FindMaterial(item, HighlightMaterialName());
    // Set even when no material was found, so that a tween started afterwards begins at 0.9.
    glow->value = 0.9f;
    if (material != nullptr)
    {
        material->SetColor(GlowColorProperty(), colour);
        material->SetFloat(GlowStrengthProperty(), 0.9f);
    }
    if (stopShowcaseEffect)
    {
        if (RaceParticles* particles = Live(RaceParticles::instance))
            particles->StopShowcaseEffect();
    }
    return material;
}

// The decoration's strength sits in two independent places: the alpha of the loop child's material
// and the fade property of a material on the item itself. An item may have either one, both or
// neither.
void ItemCarousel::ShowDecoration(GameObject* item)
{
    if (Material* decor = DecorMaterial(item))
    {
        // The colour is read back first so that the alpha changes while red, green and blue stay
        // as they are.
        OrvixEngine::Color shown = decor->get_color();
        shown.a = 1.0f;
        decor->set_color(shown);
    }
    if (Material* fade = FindMaterial(item, DecorMaterialName()))
        fade->SetFloat(DecorFadeProperty(), 1.0f);
}

// Puts paint n on the item, either at once or through a shine that dims the item, swaps the
// texture and brightens it again. It does not touch variantIndex; callers record the choice
// themselves. With instant set, loops and timeScale have no effect.
void ItemCarousel::ApplyVariant(GameObject* item, std::int32_t n, bool instant, std::int32_t loops,
                                float timeScale)
{
    OrvixEngine::Texture* texture = CarouselPaintTexture(n);
    Material* material = FindMaterial(item, HighlightMaterialName());
    if (instant)
    {
        if (material != nullptr)
        {
            material->SetTexture(SwapTextureProperty(), texture);
            material->SetFloat(GlowStrengthProperty(), 0.9f);
            material->SetFloat(ShineProperty(), 1.0f);
        }
        return;
    }
    if (shineSequence != nullptr && !shineSequence->IsEmpty())
        shineSequence->Clear();
    // The step callbacks take no arguments and read these two fields, so both must be set before
    // the sequence plays. A null material is allowed: the sequence then runs without changing any
    // look.
    m_ShineMaterial = material;
    m_ShineTexture = texture;
    // One pass lasts 1.2 s at time scale 1: 0.6 s down and 0.6 s up. A yoyo repeat runs the pass
    // backwards, and since a pass starts and ends at the same values there is no jump between
    // loops.
    shineSequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()
            ->AutoKill(true)
            ->Loops(loops, TweenKit::LoopType::Yoyo)
            ->OnComplete(CarouselEffectStep<&ItemCarousel::OnShineEnded>(this)));
    // The start value of the first glow tween, written to the material as well so that the two
    // agree before the first update.
    shineA->value = 0.9f;
    if (material != nullptr)
        material->SetFloat(GlowStrengthProperty(), 0.9f);
    // Builds one 0.6 s half of the shine. The insert times 0.0 and 0.6 below rely on this length
    // to join the halves without gap or overlap.
    auto tween = [](AnimatedFloat* value, float to, EaseType ease, TweenKit::TweenCallback* onUpdate,
                    TweenKit::TweenCallback* onStart) {
        TweenKit::TweenParams* parameters = ScriptNew<TweenKit::TweenParams>()
                                                ->Prop(TweenValueProperty(), to)
                                                ->Ease(ease)
                                                ->OnUpdate(onUpdate);
        if (onStart != nullptr)
            parameters->OnStart(onStart);
        return TweenKit::Tweens::To(value, 0.6f, parameters);
    };
    shineSequence->Insert(0.0f, tween(shineA, 0.0f, EaseType::EaseInCubic,
                                      CarouselEffectStep<&ItemCarousel::OnShineGlowStep>(this), nullptr));
    // The second half starts when the glow has reached 0, so OnPaintSwap changes the texture at
    // the darkest moment.
    shineSequence->Insert(0.6f, tween(shineA, 0.9f, EaseType::EaseOutCubic,
                                      CarouselEffectStep<&ItemCarousel::OnShineGlowStep>(this),
                                      CarouselEffectStep<&ItemCarousel::OnPaintSwap>(this)));
    shineB->value = 1.0f;
    if (material != nullptr)
        material->SetFloat(ShineProperty(), 1.0f);
    shineSequence->Insert(0.0f, tween(shineB, 0.3f, EaseType::EaseInCubic,
                                      CarouselEffectStep<&ItemCarousel::OnShineStep>(this), nullptr));
    // Shine falls from 1.0 to 0.3 and returns in step with the glow. This half calls OnPaintSwap
    // too, which sets the same texture a second time and changes nothing more.
    shineSequence->Insert(0.6f, tween(shineB, 1.0f, EaseType::EaseOutCubic,
                                      CarouselEffectStep<&ItemCarousel::OnShineStep>(this),
                                      CarouselEffectStep<&ItemCarousel::OnPaintSwap>(this)));
    shineSequence->set_timeScale(timeScale);
    shineSequence->Play();
}

void ItemCarousel::ShineFirstItem()
{
    if (items->get_Count() > 0)
        ApplyVariant(items->get_Item(0), variantIndex, false, 10, 5.0f);
}

// The choice is stored before the shine starts, so variantIndex already holds n while the old
// paint is still visible.
void ItemCarousel::ApplyChosenVariant(std::int32_t n)
{
    OrvixEngine::Debug::Log(System::String::Concat(VariantLogPrefix(), n));
    variantIndex = n;
    ApplyVariant(ShownItem(currentIndex), n, false, 1, 1.0f);
}

// Creates the routine and fills in its inputs; nothing moves until the returned enumerator is run
// as a coroutine.
System::Collections::IEnumerator* ItemCarousel::SpinItem(float duration, float delay)
{
    auto* routine = ScriptNew<SpinItemRoutine>();
    routine->owner = this;
    routine->duration = duration;
    routine->delay = delay;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool SpinItemRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    // A zero delay still waits one frame.
    if (delay > 0.0f)
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    else
        ORVIX_YIELD(nullptr);
    {
        ItemCarousel* carousel = ScriptNullCheck(owner);
        // The item is looked up after the wait, so the spin goes to whichever item is shown by
        // then, not the one shown when SpinItem was called.
        GameObject* item = carousel->ShownItem(carousel->currentIndex);
        if (!Alive(item))
            return false;
        OrvixEngine::Transform* transform = item->get_transform();
        // Stays true until the rotation tween below completes and calls OnSpinEnded. The early
        // return above comes before it, so a dead item does not leave the carousel busy.
        carousel->busy = true;
        TweenKit::Tweens::KillTweensOf(transform);
        TweenKit::Tweens::To(
            transform, duration,
            ScriptNew<TweenKit::TweenParams>()
                ->Prop(ItemCarousel::RotationProperty(), OrvixEngine::Vector3{0.0f, 360.0f, 0.0f},
                       true)
                ->Ease(EaseType::EaseInOutQuad)
                ->OnComplete(CarouselEffectStep<&ItemCarousel::OnSpinEnded>(carousel)));
        // A small hop during the turn: two yoyo passes of 0.1 s, up and back, after a 0.15 s
        // delay, so it is over about 0.35 s in.
        TweenKit::Tweens::To(transform, 0.1f,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->PropAxis(ItemCarousel::LocalPositionProperty(), 1, 0.4f)
                                 ->Ease(EaseType::EaseOutCubic)
                                 ->Loops(2, TweenKit::LoopType::Yoyo)
                                 ->Delay(0.15f));
        GameAudio::PlaySoundIfPresent(7);
        // The delay also selects the fuller show: a delayed spin adds the highlight glow and a
        // racer sound, while one without delay has just the turn, the hop and sound 7.
        if (delay > 0.0f)
        {
            RaceController* controller = Live(RaceContext::raceController.Get());
            const OrvixEngine::Color colour =
                controller != nullptr ? controller->baseColor : ItemCarousel::HighlightColour();
            // HighlightItem leaves glow at 0.9, so the two 0.8 s passes below go from 0.9 to 0.2
            // and back in 1.6 s, after which OnGlowPulse takes over.
            carousel->m_GlowMaterial = carousel->HighlightItem(item, false, colour);
            TweenKit::Tweens::To(
                carousel->glow, 0.8f,
                ScriptNew<TweenKit::TweenParams>()
                    ->Prop(ItemCarousel::TweenValueProperty(), 0.2f)
                    ->Ease(EaseType::EaseOutCubic)
                    ->Loops(2, TweenKit::LoopType::Yoyo)
                    ->OnUpdate(CarouselEffectStep<&ItemCarousel::OnGlowStep>(carousel))
                    ->OnComplete(CarouselEffectStep<&ItemCarousel::OnGlowPulse>(carousel)));
            if (GameAudio* audio = Live(GameAudio::instance))
                audio->PlayRacerSound(26);
        }
    }
    ORVIX_ITERATOR_END
}

void ItemCarousel::OnSpinEnded()
{
    busy = false;
}

// Copies the animated number to the material on each update. The material may be destroyed while
// the tween runs, hence the check here and in the shine steps.
void ItemCarousel::OnGlowStep()
{
    if (Alive(m_GlowMaterial))
        m_GlowMaterial->SetFloat(GlowStrengthProperty(), glow->value);
}

// Follows the first pulse with a gentler one between 0.9 and 0.5. A loop count of -1 repeats
// without end, so it runs until the tweens of glow are killed.
void ItemCarousel::OnGlowPulse()
{
    TweenKit::Tweens::To(glow, 0.8f,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(TweenValueProperty(), 0.5f)
                             ->Ease(EaseType::EaseOutCubic)
                             ->Loops(-1, TweenKit::LoopType::YoyoInverse)
                             ->OnUpdate(CarouselEffectStep<&ItemCarousel::OnGlowStep>(this)));
}

void ItemCarousel::OnShineGlowStep()
{
    if (Alive(m_ShineMaterial))
        m_ShineMaterial->SetFloat(GlowStrengthProperty(), shineA->value);
}

void ItemCarousel::OnShineStep()
{
    if (Alive(m_ShineMaterial))
        m_ShineMaterial->SetFloat(ShineProperty(), shineB->value);
}

void ItemCarousel::OnPaintSwap()
{
    if (Alive(m_ShineMaterial))
        m_ShineMaterial->SetTexture(SwapTextureProperty(), m_ShineTexture);
}

// The callback is not told which sequence ended, so it tests the one now held in shineSequence.
void ItemCarousel::OnShineEnded()
{
    // A replaced shine that ends late must not clear the one now running.
    if (shineSequence != nullptr && shineSequence->IsComplete() && !shineSequence->IsEmpty())
        shineSequence->Clear();
}

// Paints the item at once with the first selected upgrade of the first record whose id matches.
// With upgrades 2 and 5 both selected, paint 2 is used. No data, no matching record or no selected
// upgrade leaves the item unchanged.
void ItemCarousel::PaintFromRecord(GameObject* item, System::String* id)
{
    ProgressManager* progress = Live(ProgressManager::Instance);
    ProgressData* data = progress != nullptr ? progress->data : nullptr;
    RecordList<RacerRecord*>* records = data != nullptr ? data->racers : nullptr;
    const std::int32_t count = records != nullptr ? records->get_Count() : 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        RacerRecord* record = records->get_Item(i);
        if (record == nullptr || !System::String::Equals(record->id, id))
            continue;
        const std::int32_t upgrades = record->upgrades != nullptr ? record->upgrades->get_Count() : 0;
        for (std::int32_t n = 0; n < upgrades; ++n)
        {
            ItemRecord* upgrade = record->upgrades->get_Item(n);
            if (upgrade == nullptr || !upgrade->selected)
                continue;
            // Upgrade 3 is painted like the others but not remembered: variantIndex keeps its
            // earlier value, which ShineFirstItem would use next.
            if (n != 3)
                variantIndex = n;
            ApplyVariant(item, n, true, 1, 1.0f);
            return;
        }
        return;
    }
}
} // namespace Kelvandor
