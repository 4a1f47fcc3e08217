// OrvixEngine.UI.Selectable (menu "UI/Selectable", 70): the base of every
// interactive control. It keeps an interaction state from the pointer and
// selection events, shows it by a colour tint, a sprite swap or animator
// triggers, decides interactability from its own flag and the canvas groups
// above it, and moves the selection to the next selectable for a move event.
// Subclasses override the handlers and the find-target operations and call
// the base. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Controls/SelectableRecords.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Animator;
struct CanvasGroup;
struct RectTransform;
struct Sprite;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Graphic;
struct Image;

struct Selectable : UIComponentBase
{
    using SelectableList = System::Collections::Generic::List<Selectable*>;
    using CanvasGroupList = System::Collections::Generic::List<OrvixEngine::CanvasGroup*>;

    // Every enabled selectable, in the order they were enabled.
    static inline ScriptStatic<SelectableList*, Selectable> s_ActiveSelectables;
    static void StaticCtor();

    NavigationSettings m_Navigation;
    TransitionKind m_Transition;
    TransitionColors m_Colors;
    TransitionSprites m_SpriteState;
    TransitionTriggers* m_AnimationTriggers;
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    // The last canvas-group scan's answer.
    bool canvasGroupsAllowInteraction;
    // Never Disabled: that is shown on top while not interactable.
    SelectableState currentState;
    CanvasGroupList* canvasGroupScratch;
    bool pointerInside;
    bool pointerDown;
    bool isSelected;

    void Ctor();

    static SelectableList* get_activeSelectables() { return s_ActiveSelectables; }

    NavigationSettings get_navigation() { return m_Navigation; }
    void set_navigation(NavigationSettings value);
    TransitionKind get_transition() { return m_Transition; }
    void set_transition(TransitionKind value);
    // A copy: a changed colour counts once the record is written back.
    TransitionColors get_colors() { return m_Colors; }
    void set_colors(TransitionColors value);
    TransitionSprites get_spriteState() { return m_SpriteState; }
    void set_spriteState(TransitionSprites value);
    TransitionTriggers* get_animationTriggers() { return m_AnimationTriggers; }
    void set_animationTriggers(TransitionTriggers* value);
    Graphic* get_highlightGraphic() { return m_TargetGraphic; }
    void set_highlightGraphic(Graphic* value);
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    // The highlight graphic when it is an image.
    Image* get_image();
    // Stores the highlight graphic without a refresh.
    void set_image(Image* value);
    // Looked up on every read.
    OrvixEngine::Animator* get_animator();
    SelectableState get_currentState() { return currentState; }
    bool get_pointerInside() { return pointerInside; }
    void set_pointerInside(bool value) { pointerInside = value; }
    bool get_pointerDown() { return pointerDown; }
    void set_pointerDown(bool value) { pointerDown = value; }
    bool get_isSelected() { return isSelected; }
    void set_isSelected(bool value) { isSelected = value; }

    void OnPropertyChanged();
    bool IsPressed();
    // Kept for older callers; the record is not needed.
    bool IsPressed(BaseEventInfo* eventInfo);
    bool IsHighlighted(BaseEventInfo* eventInfo);
    void UpdateInteractionState(BaseEventInfo* eventInfo);
    void EvaluateState(BaseEventInfo* eventInfo);
    void RefreshStateVisuals(bool instant);
    void TweenTint(Color target, bool instant);
    void SwapSprite(OrvixEngine::Sprite* sprite);
    // Nothing without an animator that is active and enabled.
    void FireTrigger(System::String* trigger);
    // Nothing without a controller or a name; else resets the four state
    // triggers (normal, pressed, highlighted, disabled) and sets this one.
    void FireTriggerOn(OrvixEngine::Animator* animator, System::String* trigger);
    Selectable* FindSelectableInDirection(Vector3 direction);
    static Vector3 PointOnRectEdge(OrvixEngine::RectTransform* rect, Vector2 direction);
    void MoveSelectionTo(BaseEventInfo* eventInfo, Selectable* target);

    ORVIX_VIRTUAL(IsInteractable) bool IsInteractable_Impl();
    ORVIX_VIRTUAL(ResetVisualState) void ResetVisualState_Impl();
    ORVIX_VIRTUAL(ApplyStateVisuals)
    void ApplyStateVisuals_Impl(SelectableState state, bool instant);
    ORVIX_VIRTUAL(FindLeftTarget) Selectable* FindLeftTarget_Impl();
    ORVIX_VIRTUAL(FindRightTarget) Selectable* FindRightTarget_Impl();
    ORVIX_VIRTUAL(FindUpTarget) Selectable* FindUpTarget_Impl();
    ORVIX_VIRTUAL(FindDownTarget) Selectable* FindDownTarget_Impl();
    ORVIX_VIRTUAL(OnMoved) void OnMoved_Impl(AxisEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerPressed) void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerReleased) void OnPointerReleased_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerEntered) void OnPointerEntered_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnPointerExited) void OnPointerExited_Impl(PointerEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnSelected) void OnSelected_Impl(BaseEventInfo* eventInfo);
    ORVIX_VIRTUAL(OnDeselected) void OnDeselected_Impl(BaseEventInfo* eventInfo);
    ORVIX_VIRTUAL(Select) void Select_Impl();

    void Awake_Impl();
    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnDidApplyAnimationProperties_Impl();
    void OnCanvasGroupChanged_Impl();

private:
    Selectable* TargetAlong(Selectable* explicitTarget, std::int32_t modeBit, Vector3 direction);
};
} // namespace OrvixEngine::UI
