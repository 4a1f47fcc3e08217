// The base of every panel and screen: an open state and a fixed place for
// the listeners that exist only while the panel is open, and ScreenBase, the
// screens' standard animated show and hide (root, backdrop fade, shader
// effect, content revealed 0.35 s in; played forward to show and backwards
// to hide). Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct GameObject;
struct Texture;
namespace UI
{
struct Button;
struct Graphic;
} // namespace UI
} // namespace OrvixEngine

namespace TweenKit
{
struct Sequence;
}

namespace Kelvandor
{
struct MaterialPropertyAnimator;
struct ScreenBase;

struct PanelBase : OrvixEngine::MonoBehaviour
{
    bool isOpen;

    // The hooks raise NotImplementedException unless a panel overrides them.
    ORVIX_VIRTUAL(Init) void Init_Impl();
    ORVIX_VIRTUAL(OnEnable) void OnEnable_Impl();
    ORVIX_VIRTUAL(OnDisable) void OnDisable_Impl();
    ORVIX_VIRTUAL(AddListeners) void AddListeners_Impl();
    ORVIX_VIRTUAL(RemoveListeners) void RemoveListeners_Impl();
    ORVIX_VIRTUAL(Open) void Open_Impl();
    // Only an open panel closes.
    ORVIX_VIRTUAL(Close) void Close_Impl();
    ORVIX_VIRTUAL(Refresh) System::Object* Refresh_Impl();

    void Awake();
};

// Told the screen when Show starts.
struct ScreenShownCallback : ScriptDelegate<void(ScreenBase*)>
{
};
// Told Hide's flag when Hide starts.
struct ScreenHiddenCallback : ScriptDelegate<void(bool)>
{
};

// Waits 0.3 s of game time, then hides the race camera rig's cameras with
// the flag: the menu behind the screen stops reacting.
struct ScreenSuspendMenuRoutine : ScriptIterator
{
    static constexpr float kDelay = 0.3f;

    ScreenBase* owner;
    bool flag;

    bool MoveNext_Impl();
};

struct ScreenBase : PanelBase
{
    OrvixEngine::GameObject* rootObject;
    OrvixEngine::GameObject* contentObject;
    OrvixEngine::UI::Graphic* backdrop;
    MaterialPropertyAnimator* effectImage;
    bool useWideTextures;
    OrvixEngine::Texture* wideTexture;
    OrvixEngine::Texture* wideSecondaryTexture;
    OrvixEngine::UI::Button* closeButton;
    ScreenShownCallback* shownCallback;
    ScreenHiddenCallback* hiddenCallback;
    // Built on the first show, again after each hide that reached the start.
    TweenKit::Sequence* showSequence;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    ORVIX_VIRTUAL(Show) void Show_Impl(float speed);
    // `flag` only goes to hiddenCallback. Before any show the sequence is
    // skipped; without an effect image the effect steps are.
    ORVIX_VIRTUAL(Hide) void Hide_Impl(bool flag, float speed);

    void Awake();
    // The wide textures on the widest layout, when asked for.
    void Start();
    void BuildShowSequence();

    // The menu's suspension behind a shown screen, through the race camera
    // rig (its HideCameras and ShowCameras with the flag). Without a rig in
    // the scene each logs a line and does nothing else.
    void SuspendMenuLater(bool flag);
    System::Collections::IEnumerator* SuspendMenuRoutine(bool flag);
    // Stops every routine of the screen first: a pending suspension is dropped.
    void RestoreMenu(bool flag);

    // The sequence's callbacks and the close button's listener.
    void OnSequenceStart();
    void OnSequenceComplete() {}
    void OnSequenceRewound();
    void RevealContent();
    void WriteEffectValue();
    void OnCloseClicked();
};
} // namespace Kelvandor
