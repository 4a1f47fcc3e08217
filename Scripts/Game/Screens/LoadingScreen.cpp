/*
 * Fades in a splash, loads the game scene behind it and later removes everything it kept alive.
 * Awake marks the objects to survive the scene change and sets the display defaults; Start
 * prepares the effect and fades it in; the end of that fade starts the loading coroutine. The
 * splash then stays up until FadeOut is called, whose completion destroys the kept objects. Both
 * fades share the effect found in Start, so FadeOut must not run before it.
 */
#include "Scripts/Game/Screens/LoadingScreen.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using TweenKit::TweenCallback;

namespace
{
// Ease type of both fades.
constexpr auto kFadeEase = static_cast<TweenKit::EaseType>(9);
} // namespace

// Waits first, then checks the load once per frame. The operation is held in a field because it
// has to last across the yields.
bool LoadFirstSceneRoutineIterator::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(LoadingScreen::kLoadDelaySeconds));
    load = OrvixEngine::Application::LoadLevelAsync(GameSceneIndex);
    while (!ScriptNullCheck(load)->get_isDone())
        ORVIX_YIELD(nullptr);
    OrvixEngine::Debug::Log(LoadingScreen::GameSceneLoadedLog());
    ORVIX_ITERATOR_END
}

System::String* LoadingScreen::GameSceneLoadedLog()
{
    return ORVIX_STR("The game scene has loaded behind the splash");
}

// Loading the game scene would otherwise destroy these objects along with the scene they came
// from, and the splash would vanish too early.
void LoadingScreen::Awake()
{
    instance = this;
    Object::DontDestroyOnLoad(keptObject2);
    Object::DontDestroyOnLoad(splashEffectObject);
    Object::DontDestroyOnLoad(keptObject1);
    Object::DontDestroyOnLoad(get_gameObject());
    // Here, before any Start: the device profile's start in the same scene
    // then overrides these defaults (a low-end device's 30 frames).
    ApplyDisplayDefaults();
}

// The splash object and its animator are required, while the two wide textures are optional: one
// left unset keeps the current texture.
void LoadingScreen::Start()
{
    splashEffect = ScriptNullCheck(splashEffectObject)->GetComponent<MaterialPropertyAnimator>();
    MaterialPropertyAnimator* effect = ScriptNullCheck(splashEffect);
    // The textures are exchanged before the fade begins, so the change isn't visible. The layout
    // flag must therefore be set by the time this runs.
    if (DeviceProfile::wideLayout)
    {
        if (Object::op_Implicit(wideTexture))
            ScriptNullCheck(effect->GetComponent<OrvixEngine::UI::RawImage>())
                ->set_texture(wideTexture);
        if (Object::op_Implicit(wideSecondaryTexture))
            effect->SetTexture(wideSecondaryTexture);
    }
    effect->SetIntSwitch(true);
    // Loading hangs on the completion, so it can't begin before the splash has fully faded in.
    TweenKit::Tweens::To(
        effect, kFadeInSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("value"), 1.0f)
            ->Ease(kFadeEase)
            ->OnUpdate(ScriptDelegateNew<TweenCallback, &LoadingScreen::WriteSplashValue>(this))
            ->OnComplete(
                ScriptDelegateNew<TweenCallback, &LoadingScreen::StartLoadFirstScene>(this)));
}

// The mirror of the fade in Start: the switch goes off, the value runs to 0 and the completion
// cleans up. No start value is set, so it begins from the effect's current one.
void LoadingScreen::FadeOut()
{
    MaterialPropertyAnimator* effect = ScriptNullCheck(splashEffect);
    effect->SetIntSwitch(false);
    TweenKit::Tweens::To(
        effect, kFadeOutSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("value"), 0.0f)
            ->Ease(kFadeEase)
            ->OnUpdate(ScriptDelegateNew<TweenCallback, &LoadingScreen::WriteSplashValue>(this))
            ->OnComplete(ScriptDelegateNew<TweenCallback, &LoadingScreen::DestroyAll>(this)));
}

System::Collections::IEnumerator* LoadingScreen::LoadFirstSceneRoutine()
{
    auto* routine = ScriptNew<LoadFirstSceneRoutineIterator>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void LoadingScreen::ApplyDisplayDefaults()
{
    // Keeps the current width and height; only full screen is forced.
    OrvixEngine::Screen::SetResolution(OrvixEngine::Screen::get_width(),
                                       OrvixEngine::Screen::get_height(), true);
    OrvixEngine::QualitySettings::SetQualityLevel(0);
    OrvixEngine::Application::set_targetFrameRate(60);
}

// Objects kept across scene loads aren't removed by a scene change, so each one marked in Awake
// has to be destroyed here.
void LoadingScreen::DestroyAll()
{
    Object::Destroy(splashEffectObject);
    Object::Destroy(keptObject1);
    Object::Destroy(keptObject2);
    Object::Destroy(get_gameObject());
}

// The tween changes only the effect's value field, so each update passes that number on through
// SetValue.
void LoadingScreen::WriteSplashValue()
{
    MaterialPropertyAnimator* effect = ScriptNullCheck(splashEffect);
    effect->SetValue(effect->value);
}

// The coroutine belongs to this behaviour, whose object survives the load; on an object destroyed
// with the old scene it would stop before reporting the end.
void LoadingScreen::StartLoadFirstScene()
{
    StartCoroutine(LoadFirstSceneRoutine());
}

namespace
{
ORVIX_SCRIPT_CLASS(LoadFirstSceneRoutineIterator, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, load);
    builder.Override<&LoadFirstSceneRoutineIterator::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(LoadingScreen, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(splashEffectObject, keptObject1, keptObject2, wideTexture, wideSecondaryTexture);
    // Registered apart from the other fields to mark it as not serialized, since Start looks it up
    // at run time.
    builder.Field("splashEffect", &LoadingScreen::splashEffect,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_METHODS(Awake, Start, FadeOut, LoadFirstSceneRoutine, ApplyDisplayDefaults, DestroyAll,
                  WriteSplashValue, StartLoadFirstScene);
}
} // namespace
} // namespace Kelvandor
