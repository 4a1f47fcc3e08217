/*
 * Gives panels their open state with paired listener hooks, and gives screens one tween sequence
 * that is played both ways. Show builds the sequence if there is none to reuse and plays it
 * forward: its start switches the root on and a later callback the content. Hide switches the
 * content off at once and plays the same sequence backwards; on reaching the start, the root goes
 * off and the sequence is emptied, which tells the next Show to build again. Menu suspension runs
 * beside this as a coroutine, which RestoreMenu cancels.
 */
#include "Scripts/Game/Screens/PanelBase.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <string>

namespace Kelvandor
{
using OrvixEngine::Object;
using TweenKit::TweenCallback;

namespace
{
// Never returns, which is why Refresh_Impl can end with this call and no return value.
[[noreturn]] void RaiseHookMissing(const char* hook)
{
    const std::string message = std::string("The panel does not implement ") + hook;
    ScriptRaise<System::NotImplementedException>(message.c_str());
}

template <void (ScreenBase::*Method)()> TweenCallback* Callback(ScreenBase* screen)
{
    return ScriptDelegateNew<TweenCallback, Method>(screen);
}

// The scene's rig, or null with the line saying what was not done.
RaceCameraRig* MenuRig(const char* notDoneLog)
{
    // The engine's test is also false for a destroyed rig whose pointer is still set, so a plain
    // null check would not do.
    RaceCameraRig* rig = RaceCameraRig::instance;
    if (Object::op_Implicit(rig))
        return rig;
    OrvixEngine::Debug::LogWarning(ScriptStringNew(notDoneLog));
    return nullptr;
}
} // namespace

// The rig is looked up after the wait, so one destroyed during those 0.3 s leads to the log line
// and not to a call on a dead object.
bool ScreenSuspendMenuRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(kDelay));
    if (RaceCameraRig* rig = MenuRig(ScreenTexts::NoRigMenuNotSuspendedLog))
        rig->HideCameras(flag);
    ORVIX_ITERATOR_END
}

void PanelBase::Init_Impl()
{
    RaiseHookMissing("Init");
}
void PanelBase::OnEnable_Impl()
{
    RaiseHookMissing("OnEnable");
}
void PanelBase::OnDisable_Impl()
{
    RaiseHookMissing("OnDisable");
}
void PanelBase::AddListeners_Impl()
{
    RaiseHookMissing("AddListeners");
}
void PanelBase::RemoveListeners_Impl()
{
    RaiseHookMissing("RemoveListeners");
}

void PanelBase::Open_Impl()
{
    // Set before the hook runs, so an AddListeners override already sees the panel as open.
    isOpen = true;
    AddListeners();
}

void PanelBase::Close_Impl()
{
    // A second Close returns here, so RemoveListeners runs once per open state. The flag is
    // cleared before the hook, so a Close called from inside the hook also ends here.
    if (!isOpen)
        return;
    isOpen = false;
    RemoveListeners();
}

System::Object* PanelBase::Refresh_Impl()
{
    RaiseHookMissing("Refresh");
}

void PanelBase::Awake()
{
    Init();
}

void ScreenBase::AddListeners_Impl()
{
    // A screen may have no close button; it is then hidden by other code only.
    if (Object::op_Implicit(closeButton))
    {
        closeButton->get_onClick()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &ScreenBase::OnCloseClicked>(
                this));
    }
}

void ScreenBase::RemoveListeners_Impl()
{
    // Clears all listeners added by code, including those another class put on this button.
    if (Object::op_Implicit(closeButton))
        closeButton->get_onClick()->RemoveAllListeners();
}

void ScreenBase::Show_Impl(float speed)
{
    // Runs before the sequence exists on a first show, so a listener must not count on
    // showSequence being set.
    if (shownCallback != nullptr)
        shownCallback->Invoke(this);
    // Null means never shown, empty means rewound by a finished hide. A sequence still running
    // backwards is neither, so a Show during a hide turns it round instead of building a second
    // one.
    if (showSequence == nullptr || showSequence->IsEmpty())
        BuildShowSequence();
    if (Object::op_Implicit(effectImage))
        effectImage->SetIntSwitch(true);
    // Scales every time in the sequence: at 1.6 the content callback at 0.35 s comes after about
    // 0.22 s.
    showSequence->set_timeScale(speed);
    showSequence->PlayForward();
    GameAudio::PlaySoundIfPresent(5);
    // With nobody listening the broadcast is simply skipped, as the mode allows.
    EventMessenger<>::Broadcast(EventNames::ScreenShownEvent(), BroadcastMode::ListenerOptional);
}

void ScreenBase::Hide_Impl(bool flag, float speed)
{
    if (hiddenCallback != nullptr)
        hiddenCallback->Invoke(flag);
    // Off at once and not at the end, so only the backdrop and the effect are seen playing
    // backwards.
    ScriptNullCheck(contentObject)->SetActive(false);
    if (Object::op_Implicit(effectImage))
        effectImage->SetIntSwitch(false);
    // The root is switched off by the rewind callback, not here, so it stays on until the backward
    // run is over. When there is no sequence to play, the root is left as it is.
    if (showSequence != nullptr && !showSequence->IsEmpty())
    {
        showSequence->set_timeScale(speed);
        showSequence->PlayBackwards();
    }
    GameAudio::PlaySoundIfPresent(6);
}

void ScreenBase::SuspendMenuLater(bool flag)
{
    StartCoroutine(SuspendMenuRoutine(flag));
}

System::Collections::IEnumerator* ScreenBase::SuspendMenuRoutine(bool flag)
{
    // Only creates the routine; nothing waits or runs until the caller hands it to StartCoroutine.
    auto* routine = ScriptNew<ScreenSuspendMenuRoutine>();
    routine->owner = this;
    routine->flag = flag;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void ScreenBase::RestoreMenu(bool flag)
{
    // Has to precede ShowCameras, or a wait still pending would hide the cameras again afterwards.
    // It stops all coroutines on this component, also those started by other classes.
    StopAllCoroutines();
    if (RaceCameraRig* rig = MenuRig(ScreenTexts::NoRigMenuNotRestoredLog))
        rig->ShowCameras(flag);
}

// Replaces PanelBase's Awake without calling it, so it calls Init itself. Both objects are
// required and start off; the show sequence switches them on.
void ScreenBase::Awake()
{
    Init();
    ScriptNullCheck(rootObject)->SetActive(false);
    ScriptNullCheck(contentObject)->SetActive(false);
}

void ScreenBase::Start()
{
    if (!useWideTextures || !DeviceProfile::wideLayout)
        return;
    // From here the effect image is required, even when neither wide texture is set. The first
    // texture goes to the RawImage beside it, the second to the effect itself.
    MaterialPropertyAnimator* effect = ScriptNullCheck(effectImage);
    if (Object::op_Implicit(wideTexture))
        ScriptNullCheck(effect->GetComponent<OrvixEngine::UI::RawImage>())
            ->set_texture(wideTexture);
    if (Object::op_Implicit(wideSecondaryTexture))
        effect->SetTexture(wideSecondaryTexture);
}

void ScreenBase::BuildShowSequence()
{
    auto* parameters = ScriptNew<TweenKit::SequenceParams>()
                           ->AutoKill(false)
                           ->OnStart(Callback<&ScreenBase::OnSequenceStart>(this))
                           ->OnComplete(Callback<&ScreenBase::OnSequenceComplete>(this))
                           ->OnRewind(Callback<&ScreenBase::OnSequenceRewound>(this));
    showSequence = ScriptNew<TweenKit::Sequence>(parameters);
    // The callback fires when its time is crossed in either direction, so RevealContent checks the
    // direction itself.
    showSequence->InsertCallback(0.35f, Callback<&ScreenBase::RevealContent>(this));
    if (Object::op_Implicit(backdrop))
    {
        // Only red, green and blue are kept. The fade ends at alpha 1 and not at the alpha read
        // here, because on a rebuild the backdrop is already at 0.
        const OrvixEngine::Color colour = backdrop->get_color();
        backdrop->set_color(OrvixEngine::Color{colour.r, colour.g, colour.b, 0.0f});
        showSequence->Insert(
            0.0f,
            TweenKit::Tweens::To(backdrop, 0.3f,
                                 ScriptNew<TweenKit::TweenParams>()
                                     ->Prop(ORVIX_STR("color"),
                                            OrvixEngine::Color{colour.r, colour.g, colour.b, 1.0f})
                                     ->Ease(static_cast<TweenKit::EaseType>(7))));
    }
    if (Object::op_Implicit(effectImage))
    {
        // The longest step, running from 0.05 s to 0.65 s. The tween changes just the number in
        // the animator, so each update passes it on through WriteEffectValue.
        showSequence->Insert(
            0.05f,
            TweenKit::Tweens::To(effectImage, 0.6f,
                                 ScriptNew<TweenKit::TweenParams>()
                                     ->Prop(ORVIX_STR("value"), 1.0f)
                                     ->Ease(static_cast<TweenKit::EaseType>(9))
                                     ->OnUpdate(Callback<&ScreenBase::WriteEffectValue>(this))));
    }
}

void ScreenBase::OnSequenceStart()
{
    ScriptNullCheck(rootObject)->SetActive(true);
}

void ScreenBase::OnSequenceRewound()
{
    ScriptNullCheck(rootObject)->SetActive(false);
    TweenKit::Sequence* sequence = ScriptNullCheck(showSequence);
    // Clearing leaves an empty object behind the pointer, which is what Show and Hide test for;
    // the pointer itself is not reset.
    sequence->Clear();
    sequence->Kill();
}

void ScreenBase::RevealContent()
{
    if (!ScriptNullCheck(showSequence)->IsReversed())
        ScriptNullCheck(contentObject)->SetActive(true);
}

void ScreenBase::WriteEffectValue()
{
    MaterialPropertyAnimator* effect = ScriptNullCheck(effectImage);
    // Looks like assigning a value to itself, but the tween has written the field directly and
    // SetValue is what applies it.
    effect->SetValue(effect->value);
}

void ScreenBase::OnCloseClicked()
{
    // Goes through the virtual Hide, so a screen's own override runs too. At speed 2 the full 0.65
    // s sequence with an effect plays back in about 0.33 s.
    Hide(false, 2.0f);
}

namespace
{
ORVIX_SCRIPT_CLASS(PanelBase, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(isOpen);
    ORVIX_VIRTUALS(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close, Refresh);
    ORVIX_METHODS(Awake);
}

ORVIX_SCRIPT_CLASS(ScreenShownCallback, kGameImage, kGameNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS(ScreenHiddenCallback, kGameImage, kGameNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS_NAMED(ScreenSuspendMenuRoutine, kGameImage, kGameNamespace,
                         "ScreenBase/SuspendMenuRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, flag);
    builder.Override<&ScreenSuspendMenuRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(ScreenBase, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(rootObject, contentObject, backdrop, effectImage, useWideTextures, wideTexture,
                 wideSecondaryTexture, closeButton);
    // Public to scripts but not serialized, like the two fields below: they hold run-time objects
    // that must not come from scene data.
    builder.Field("shownCallback", &ScreenBase::shownCallback,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("hiddenCallback", &ScreenBase::hiddenCallback,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("showSequence", &ScreenBase::showSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners);
    ORVIX_VIRTUALS(Show, Hide);
    ORVIX_METHODS(Awake, Start, BuildShowSequence, OnSequenceStart, OnSequenceComplete,
                  OnSequenceRewound, RevealContent, WriteEffectValue, OnCloseClicked,
                  SuspendMenuLater, SuspendMenuRoutine, RestoreMenu);
}
} // namespace
} // namespace Kelvandor
