/*
 * Plays a float along an animation curve into the material of the raw image beside it, one
 * coroutine per run. Play snaps the value to 0 or 1 and starts a run, whose steps evaluate the
 * curve at the elapsed share of the duration and write the result to the material. When the time
 * is up the run mirrors the curve if it loops or alternates, then either starts the next run or
 * raises onFinish. Runs read duration, curve and loop from the owner at each step, so changes to
 * them reach a run already under way.
 */
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::AnimationCurve;
using OrvixEngine::Keyframe;
using OrvixEngine::Material;
using OrvixEngine::Texture;
using OrvixEngine::Time;
using OrvixEngine::UI::RawImage;

namespace
{
// Values of m_State. The two running states also record which clock the run began with, so no
// separate field is needed for it.
constexpr std::int32_t kNotStarted = 0;
constexpr std::int32_t kGameTime = 1;
constexpr std::int32_t kRealTime = 2;
constexpr std::int32_t kFinished = -1;
} // namespace

bool MaterialPropertyAnimatorRun::MoveNext_Impl()
{
    // Marked finished before any work: if a null check below throws, the run stays ended and a
    // further step returns false.
    const std::int32_t was = m_State;
    m_State = kFinished;
    MaterialPropertyAnimator* animator = ScriptNullCheck(owner);
    bool realTime = false;
    if (was == kNotStarted)
    {
        // Looked up once and kept for the whole run, so giving the image another material midway
        // does not redirect the writes.
        material = animator->CurrentMaterial();
        realTime = animator->useRealtime;
        startTime = realTime ? Time::get_realtimeSinceStartup() : Time::get_time();
    }
    else if (was == kGameTime || was == kRealTime)
    {
        // The clock comes from the state, not from useRealtime, because startTime is meaningful on
        // one clock only; toggling the flag midway has no effect until the next run.
        realTime = was == kRealTime;
    }
    else
    {
        return false;
    }
    auto clock = [realTime]
    { return realTime ? Time::get_realtimeSinceStartup() : Time::get_time(); };
    // With a duration of 2 and 0.5 seconds elapsed, the curve is read at 0.25. A duration of 0
    // fails the test at once, so such a run ends on its first step without touching the material.
    if (clock() - startTime < animator->duration)
    {
        animator->value =
            ScriptNullCheck(animator->curve)->Evaluate((clock() - startTime) / animator->duration);
        ScriptNullCheck(material)->SetFloat(MaterialPropertyAnimator::ValueProperty(),
                                            animator->value);
        ClearCurrent();
        m_State = realTime ? kRealTime : kGameTime;
        return true;
    }
    if (animator->loop)
    {
        // The flag and the curve flip together, which makes successive loops play forwards and
        // backwards in turn. Looping ignores alternateDirection and never reaches onFinish.
        animator->reversed = !animator->reversed;
        animator->MirrorCurve();
        // A run that ends at its first step would otherwise start the next
        // one inside this step, and that one the next, without end.
        if (was == kNotStarted)
            animator->PlayNextFrame();
        else
            animator->Play();
    }
    else
    {
        if (animator->alternateDirection)
        {
            // Flipped before the event, so a listener that calls Play from onFinish already gets
            // the opposite direction.
            animator->reversed = !animator->reversed;
            animator->MirrorCurve();
        }
        ScriptNullCheck(animator->onFinish)->Invoke();
    }
    m_State = kFinished;
    return false;
}

bool MaterialPropertyAnimatorReplay::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(nullptr);
    ScriptNullCheck(owner)->Play();
    ORVIX_ITERATOR_END
}

System::String* MaterialPropertyAnimator::TextureProperty()
{
    return ORVIX_STR("_EffectTex");
}
System::String* MaterialPropertyAnimator::SwitchProperty()
{
    return ORVIX_STR("_EffectOn");
}
System::String* MaterialPropertyAnimator::ValueProperty()
{
    return ORVIX_STR("_EffectValue");
}

void MaterialPropertyAnimator::Ctor()
{
    duration = 1.0f;
    playOnStart = true;
}

void MaterialPropertyAnimator::set_texture(Texture* t)
{
    // The field is stored first and keeps the new texture even if the material lookup then throws.
    texture = t;
    CurrentMaterial()->SetTexture(TextureProperty(), t);
}

void MaterialPropertyAnimator::set_duration(float seconds)
{
    // Negative seconds become 0, which gives a run that ends on its first step.
    duration = OrvixEngine::Mathf::Max(seconds, 0.0f);
}

void MaterialPropertyAnimator::SetTexture(Texture* t)
{
    set_texture(t);
}

void MaterialPropertyAnimator::SetIntSwitch(bool on)
{
    // Fetched before the field changes, so a missing image throws with intSwitch untouched.
    RawImage* image = ScriptNullCheck(GetComponent<RawImage>());
    intSwitch = on;
    ScriptNullCheck(image->get_material())->SetInt(SwitchProperty(), on ? 1 : 0);
}

void MaterialPropertyAnimator::SetValue(float v)
{
    RawImage* image = ScriptNullCheck(GetComponent<RawImage>());
    value = v;
    ScriptNullCheck(image->get_material())->SetFloat(ValueProperty(), v);
}

void MaterialPropertyAnimator::ApplyAll()
{
    Material* material = CurrentMaterial();
    material->SetInt(SwitchProperty(), intSwitch ? 1 : 0);
    material->SetTexture(TextureProperty(), texture);
    material->SetFloat(ValueProperty(), value);
    ClampDuration();
}

// Covers a duration that was put into the field without passing through set_duration.
void MaterialPropertyAnimator::ClampDuration()
{
    duration = OrvixEngine::Mathf::Max(duration, 0.0f);
}

void MaterialPropertyAnimator::SetImageColor(OrvixEngine::Color colour)
{
    ScriptNullCheck(GetComponent<RawImage>())->set_color(colour);
}

void MaterialPropertyAnimator::SetImageTexture(Texture* t)
{
    // Changes the image's own texture; the texture field and the shader property behind
    // set_texture stay as they were.
    ScriptNullCheck(GetComponent<RawImage>())->set_texture(t);
}

void MaterialPropertyAnimator::MirrorCurve()
{
    // Swaps in a new curve object, leaving the assigned one unmodified. A second call brings times
    // and slopes back.
    curve = MirroredCurve();
}

AnimationCurve* MaterialPropertyAnimator::MirroredCurve()
{
    auto* mirrored = ScriptNew<AnimationCurve>();
    ScriptArray<Keyframe>* keys = ScriptNullCheck(curve)->get_keys();
    for (std::int32_t i = 0; i < keys->Length(); ++i)
    {
        Keyframe key = keys->AtUnchecked(i);
        // Assumes keys spanning 0 to 1, the range a run evaluates: a key at 0.25 moves to 0.75.
        key.set_time(1.0f - key.get_time());
        key.set_inSlope(-key.get_inSlope());
        key.set_outSlope(-key.get_outSlope());
        mirrored->AddKey(key);
    }
    return mirrored;
}

void MaterialPropertyAnimator::Play()
{
    // A curve starting at 0.8 gives 1, one starting at exactly 0.5 gives 0. This sets the field
    // alone; the material changes at the run's first evaluated step.
    value = ScriptNullCheck(curve)->Evaluate(0.0f) > 0.5f ? 1.0f : 0.0f;
    // Loops restart through here too, so a looping animation raises no start event, not even for
    // its first run.
    if (!loop)
        ScriptNullCheck(onStart)->Invoke();
    StartCoroutine_Auto(ScriptAs<System::Collections::IEnumerator>(CreateRun()));
}

MaterialPropertyAnimatorRun* MaterialPropertyAnimator::CreateRun()
{
    auto* run = ScriptNew<MaterialPropertyAnimatorRun>();
    run->owner = this;
    return run;
}

void MaterialPropertyAnimator::Awake()
{
    ApplyAll();
}

void MaterialPropertyAnimator::Start()
{
    // Must precede Play, which samples the curve at 0. Afterwards set_reversed changes just the
    // flag, without mirroring the curve.
    if (reversed)
        MirrorCurve();
    if (playOnStart)
        Play();
}

Material* MaterialPropertyAnimator::CurrentMaterial()
{
    return ScriptNullCheck(ScriptNullCheck(GetComponent<RawImage>())->get_material());
}

void MaterialPropertyAnimator::PlayNextFrame()
{
    auto* replay = ScriptNew<MaterialPropertyAnimatorReplay>();
    replay->owner = this;
    StartCoroutine_Auto(ScriptAs<System::Collections::IEnumerator>(replay));
}

namespace
{
ORVIX_SCRIPT_CLASS(MaterialPropertyAnimatorRun, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(material, startTime, owner);
    builder.Override<&MaterialPropertyAnimatorRun::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(MaterialPropertyAnimatorReplay, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&MaterialPropertyAnimatorReplay::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(MaterialPropertyAnimator, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // Unlike the other settings, loop has no get and set pair among the methods below, so it is
    // reached as a field.
    ORVIX_FIELDS(texture, duration, playOnStart, alternateDirection, reversed, intSwitch,
                 useRealtime, loop, curve, value, onStart, onFinish);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_texture, set_texture, get_duration, set_duration, get_playOnStart,
                  set_playOnStart, get_alternateDirection, set_alternateDirection, get_reversed,
                  set_reversed, get_intSwitch, set_intSwitch, get_useRealtime, set_useRealtime,
                  get_curve, set_curve, get_value, set_value, SetTexture, SetIntSwitch, SetValue,
                  ApplyAll, ClampDuration, SetImageColor, SetImageTexture, MirrorCurve,
                  MirroredCurve, Play, CreateRun, Awake, Start, CurrentMaterial, PlayNextFrame);
}
} // namespace
} // namespace Kelvandor
