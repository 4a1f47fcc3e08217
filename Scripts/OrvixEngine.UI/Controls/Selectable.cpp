/*
 * Turns pointer, selection and move events into one interaction state, the visuals for it and
 * requests to change the selected object. The press, release, enter, exit, select and deselect
 * handlers each write one flag and then call EvaluateState, which derives currentState from the
 * flags and has RefreshStateVisuals draw it. Setters built on SetIfChanged skip the derivation and
 * redraw through OnPropertyChanged. Enabled instances sit in the shared s_ActiveSelectables list
 * that the directional search scans, so the add in OnEnable and the remove in OnDisable must stay
 * paired. The end of the file registers the class with the script runtime.
 */
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvixEngine::UI
{
// OnEnable, OnDisable and the directional search use this list without testing it for null, so it
// has to exist before the first control is enabled.
void Selectable::StaticCtor()
{
    s_ActiveSelectables = ScriptNew<SelectableList>();
}

void Selectable::Ctor()
{
    m_Navigation = NavigationSettings::Default();
    m_Transition = TransitionKind::TintColor;
    m_Colors = TransitionColors::get_default();
    m_SpriteState = TransitionSprites{};
    m_AnimationTriggers = ScriptNew<TransitionTriggers>();
    m_Interactable = true;
    // Starts permissive: until OnCanvasGroupChanged has scanned the hierarchy, m_Interactable
    // alone decides.
    canvasGroupsAllowInteraction = true;
    currentState = SelectableState::Normal;
    canvasGroupScratch = ScriptNew<CanvasGroupList>();
    // Runs last, so the fields above already hold their defaults during the base constructor.
    UIComponentBase::Ctor();
}

// SetIfChanged stores the value and returns true if it differs from the stored one, so assigning
// an equal record causes no redraw. The setters below follow the same pattern.
void Selectable::set_navigation(NavigationSettings value)
{
    if (SetIfChanged(m_Navigation, value))
        OnPropertyChanged();
}
void Selectable::set_transition(TransitionKind value)
{
    if (SetIfChanged(m_Transition, value))
        OnPropertyChanged();
}
void Selectable::set_colors(TransitionColors value)
{
    if (SetIfChanged(m_Colors, value))
        OnPropertyChanged();
}
void Selectable::set_spriteState(TransitionSprites value)
{
    if (SetIfChanged(m_SpriteState, value))
        OnPropertyChanged();
}
// Takes a reference, not a copy. Renaming a trigger inside the object already held does not pass
// through here, so the new name takes effect at the next redraw.
void Selectable::set_animationTriggers(TransitionTriggers* value)
{
    if (SetIfChanged(m_AnimationTriggers, value))
        OnPropertyChanged();
}
void Selectable::set_highlightGraphic(Graphic* value)
{
    if (SetIfChanged(m_TargetGraphic, value))
        OnPropertyChanged();
}
// Leaves currentState alone. If a hovered control is switched off, it shows Disabled while
// currentState stays Highlighted, and switching it back on shows Highlighted again.
void Selectable::set_interactable(bool value)
{
    if (SetIfChanged(m_Interactable, value))
        OnPropertyChanged();
}

// Null when the graphic is of another kind, which is how SwapSprite comes to do nothing for
// graphics that are not images.
Image* Selectable::get_image()
{
    return ScriptAs<Image>(m_TargetGraphic);
}

void Selectable::set_image(Image* value)
{
    m_TargetGraphic = value;
}

OrvixEngine::Animator* Selectable::get_animator()
{
    return GetComponent<OrvixEngine::Animator>();
}

// Redraws the state already held without deriving it again; false lets a tint fade rather than
// jump.
void Selectable::OnPropertyChanged()
{
    RefreshStateVisuals(false);
}

// Two independent gates, and both must be open. Code here asks through the virtual IsInteractable,
// so a subclass can add a condition of its own.
bool Selectable::IsInteractable_Impl()
{
    return canvasGroupsAllowInteraction && m_Interactable;
}

// Needs the pointer both down and inside: dragging off a held control ends the pressed look, and
// dragging back restores it because pointerDown is still set.
bool Selectable::IsPressed()
{
    return IsActiveComponent() && pointerInside && pointerDown;
}

bool Selectable::IsPressed(BaseEventInfo*)
{
    return IsPressed();
}

// Gives way to IsPressed, so the two are not true together. A record that is not a pointer event
// carries no press target, and then selection or hovering is enough.
bool Selectable::IsHighlighted(BaseEventInfo* eventInfo)
{
    if (!IsActiveComponent() || IsPressed())
        return false;
    auto* pointer = ScriptAs<PointerEventInfo>(eventInfo);
    if (pointer == nullptr)
        return isSelected || pointerInside;
    OrvixEngine::GameObject* pressTarget = pointer->get_pressTarget();
    OrvixEngine::GameObject* self = get_gameObject();
    const bool pressedHere = Object::op_Equality(pressTarget, self);
    // Besides selection, three cases count: a press that began here and was dragged off, a pointer
    // inside whose press target is still this object after release, and a plain hover with nothing
    // pressed. A pointer that enters while holding a press from another object matches none of
    // them, so an unselected control stays Normal.
    return isSelected || (pointerDown && !pointerInside && pressedHere) ||
           (!pointerDown && pointerInside && pressedHere) ||
           (!pointerDown && pointerInside && Object::op_Equality(pressTarget, nullptr));
}

// Pressed wins over Highlighted, and Highlighted over Normal. Disabled is not chosen here, so the
// underlying state keeps following events while interaction is off.
void Selectable::UpdateInteractionState(BaseEventInfo* eventInfo)
{
    if (IsPressed())
        currentState = SelectableState::Pressed;
    else if (IsHighlighted(eventInfo))
        currentState = SelectableState::Highlighted;
    else
        currentState = SelectableState::Normal;
}

// Last step of the event handlers, which must write their flag first. While the component is
// inactive the flag still changes but state and visuals do not; OnEnable later rebuilds the state
// from isSelected.
void Selectable::EvaluateState(BaseEventInfo* eventInfo)
{
    if (!IsActiveComponent())
        return;
    UpdateInteractionState(eventInfo);
    RefreshStateVisuals(false);
}

void Selectable::RefreshStateVisuals(bool instant)
{
    // The substitution happens on a local copy, so currentState survives a spell of being
    // disabled.
    SelectableState shown = currentState;
    if (IsActiveComponent() && !IsInteractable())
        shown = SelectableState::Disabled;
    ApplyStateVisuals(shown, instant);
}

// Collects the colour, sprite and trigger for the state first, then uses the one that m_Transition
// asks for. The instant argument matters to the tint alone.
void Selectable::ApplyStateVisuals_Impl(SelectableState state, bool instant)
{
    // Fallbacks for a state value outside the four cases below.
    Color color = Color::get_black();
    OrvixEngine::Sprite* sprite = nullptr;
    System::String* trigger = ORVIX_STR("");
    // Read before the transition kind is looked at, so the triggers object is needed even by a
    // control that only tints or swaps sprites.
    TransitionTriggers* triggers = ScriptNullCheck(m_AnimationTriggers);
    switch (state)
    {
    // Leaves sprite null on purpose: passing null to SwapSprite removes the override left by
    // another state.
    case SelectableState::Normal:
        color = m_Colors.m_NormalColor;
        trigger = triggers->m_NormalTrigger;
        break;
    case SelectableState::Highlighted:
        color = m_Colors.m_HighlightedColor;
        sprite = m_SpriteState.m_HighlightedSprite;
        trigger = triggers->m_HighlightedTrigger;
        break;
    case SelectableState::Pressed:
        color = m_Colors.m_PressedColor;
        sprite = m_SpriteState.m_PressedSprite;
        trigger = triggers->m_PressedTrigger;
        break;
    case SelectableState::Disabled:
        color = m_Colors.m_DisabledColor;
        sprite = m_SpriteState.m_DisabledSprite;
        trigger = triggers->m_DisabledTrigger;
        break;
    }
    // ResetVisualState calls the three helpers directly and so is not held back by this test,
    // which matters while an object is being disabled.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case TransitionKind::TintColor:
        TweenTint(color * m_Colors.m_TintMultiplier, instant);
        break;
    case TransitionKind::SwapSprite:
        SwapSprite(sprite);
        break;
    case TransitionKind::PlayTrigger:
        FireTrigger(trigger);
        break;
    case TransitionKind::NoTransition:
        break;
    }
}

// An instant change is a fade of duration 0. Without a target graphic there is nothing to tint.
void Selectable::TweenTint(Color target, bool instant)
{
    if (!Object::op_Implicit(m_TargetGraphic))
        return;
    m_TargetGraphic->FadeColor(target, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
}

void Selectable::SwapSprite(OrvixEngine::Sprite* sprite)
{
    Image* image = get_image();
    if (!Object::op_Implicit(image))
        return;
    image->set_overrideSprite(sprite);
}

void Selectable::FireTrigger(System::String* trigger)
{
    OrvixEngine::Animator* animator = get_animator();
    if (!Object::op_Implicit(animator) || !animator->get_isActiveAndEnabled())
        return;
    FireTriggerOn(animator, trigger);
}

void Selectable::FireTriggerOn(OrvixEngine::Animator* animator, System::String* trigger)
{
    if (!Object::op_Implicit(ScriptNullCheck(animator)->get_runtimeAnimatorController()) ||
        trigger == nullptr || trigger->get_Length() == 0)
        return;
    TransitionTriggers* triggers = ScriptNullCheck(m_AnimationTriggers);
    // The four are cleared before the new one is set, because a trigger stays set until a
    // transition consumes it. After a quick hover and press, for instance, a pending highlighted
    // trigger is dropped and just the pressed one remains. Setting first would undo itself, since
    // the new trigger is normally one of these four.
    animator->ResetTriggerString(triggers->m_NormalTrigger);
    animator->ResetTriggerString(triggers->m_PressedTrigger);
    animator->ResetTriggerString(triggers->m_HighlightedTrigger);
    animator->ResetTriggerString(triggers->m_DisabledTrigger);
    animator->SetTriggerString(trigger);
}

// Forgets pointer and selection, then puts back a neutral look. It bypasses ApplyStateVisuals and
// leaves currentState as it was, which OnEnable overwrites.
void Selectable::ResetVisualState_Impl()
{
    pointerInside = false;
    pointerDown = false;
    isSelected = false;
    switch (m_Transition)
    {
    case TransitionKind::TintColor:
        // White instead of m_NormalColor: the aim is to take the state tint away, not to show the
        // normal state. It is instant, as the control is going away.
        TweenTint(Color::get_white(), true);
        break;
    case TransitionKind::SwapSprite:
        SwapSprite(nullptr);
        break;
    case TransitionKind::PlayTrigger:
        FireTrigger(ScriptNullCheck(m_AnimationTriggers)->m_NormalTrigger);
        break;
    case TransitionKind::NoTransition:
        break;
    }
}

// Walks from this object towards the root and caches whether the canvas groups allow interaction,
// so IsInteractable need not climb the hierarchy on each call.
void Selectable::OnCanvasGroupChanged_Impl()
{
    bool allow = true;
    OrvixEngine::Transform* level = get_transform();
    while (Object::op_Implicit(level))
    {
        // One scratch list serves each level, which avoids allocating a list per step.
        level->GetComponents<OrvixEngine::CanvasGroup>(canvasGroupScratch);
        bool stop = false;
        const std::int32_t count = canvasGroupScratch->get_Count();
        for (std::int32_t i = 0; i < count; ++i)
        {
            OrvixEngine::CanvasGroup* group = canvasGroupScratch->get_Item(i);
            // One blocking group settles the answer, since nothing above it can set allow back to
            // true. The inner loop still visits the remaining groups on this level.
            if (!group->get_interactable())
            {
                allow = false;
                stop = true;
            }
            // Ends the walk after this level. An interactable group that ignores its parents
            // therefore keeps the control usable under a non-interactable ancestor.
            if (group->get_ignoreParentGroups())
                stop = true;
        }
        if (stop)
            break;
        level = level->get_parent();
    }
    // Redraws only when the answer flips; other group changes cost just the walk.
    if (allow != canvasGroupsAllowInteraction)
    {
        canvasGroupsAllowInteraction = allow;
        OnPropertyChanged();
    }
}

// modeBit is 1 for left and right and 2 for up and down, so a mode with both bits set searches in
// all four directions. Explicit is handled first and returns its configured target even when that
// is null, with no fallback to a search.
Selectable* Selectable::TargetAlong(Selectable* explicitTarget, std::int32_t modeBit,
                                    Vector3 direction)
{
    if (m_Navigation.m_Mode == NavigationMode::Explicit)
        return explicitTarget;
    // The axis is turned by this object's rotation, so directions follow the control: rotated 90
    // degrees about z, its right (1, 0, 0) becomes (0, 1, 0).
    if ((static_cast<std::int32_t>(m_Navigation.m_Mode) & modeBit) != 0)
        return FindSelectableInDirection(get_transform()->get_rotation() * direction);
    return nullptr;
}

Selectable* Selectable::FindLeftTarget_Impl()
{
    return TargetAlong(m_Navigation.m_SelectOnLeft, 1, Vector3{-1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::FindRightTarget_Impl()
{
    return TargetAlong(m_Navigation.m_SelectOnRight, 1, Vector3{1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::FindUpTarget_Impl()
{
    return TargetAlong(m_Navigation.m_SelectOnUp, 2, Vector3{0.0f, 1.0f, 0.0f});
}
Selectable* Selectable::FindDownTarget_Impl()
{
    return TargetAlong(m_Navigation.m_SelectOnDown, 2, Vector3{0.0f, -1.0f, 0.0f});
}

// Expects a world-space direction. Scores the enabled selectables by how near and how well aligned
// their centres are, and returns null when none lies ahead.
Selectable* Selectable::FindSelectableInDirection(Vector3 direction)
{
    direction = direction.get_normalized();
    OrvixEngine::Transform* self = get_transform();
    // The edge point is computed in local space, so the direction is turned into that space and
    // the point is brought back to world space. Starting at the edge measures distance from the
    // side that faces the move, not from the middle of a large control.
    const Vector3 local = Quaternion::Inverse(self->get_rotation()) * direction;
    const Vector3 origin = self->TransformPoint(
        PointOnRectEdge(ScriptAs<OrvixEngine::RectTransform>(self), Vector2{local.x, local.y}));
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    SelectableList* active = s_ActiveSelectables;
    for (std::int32_t i = 0; i < active->get_Count(); ++i)
    {
        Selectable* candidate = active->get_Item(i);
        // Mode None takes a control out of navigation as a target too, not just as a starting
        // point.
        if (candidate == this || !Object::op_Implicit(candidate) || !candidate->IsInteractable() ||
            candidate->m_Navigation.m_Mode == NavigationMode::None)
            continue;
        OrvixEngine::Transform* transform = candidate->get_transform();
        auto* rect = ScriptAs<OrvixEngine::RectTransform>(transform);
        Vector3 centre{};
        if (rect != nullptr)
        {
            const Vector2 c = rect->get_rect().get_center();
            centre = Vector3{c.x, c.y, 0.0f};
        }
        Vector3 offset = transform->TransformPoint(centre) - origin;
        const float dot = Vector3::Dot(direction, offset);
        // Drops candidates behind or exactly sideways. One centred exactly on the origin has a dot
        // of 0 and also leaves here, before the division.
        if (dot <= 0.0f)
            continue;
        // Equals the cosine of the angle divided by the distance, so it favours near and
        // well-aligned candidates. One 100 units straight ahead scores 100 / 10000 = 0.01; one 50
        // ahead and 50 aside scores 50 / 5000 = 0.01 as well; one 50 ahead and 100 aside scores 50
        // / 12500 = 0.004.
        const float score = dot / offset.get_sqrMagnitude();
        // The strict comparison lets the earlier list entry, the one enabled first, win a tie.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

// Returns a local-space point on the rectangle's border towards direction, or the zero vector when
// there is no rectangle.
Vector3 Selectable::PointOnRectEdge(OrvixEngine::RectTransform* rect, Vector2 direction)
{
    if (!Object::op_Implicit(rect))
        return Vector3{};
    // Dividing by the larger component stretches the direction until it meets an edge. For a 200
    // by 100 rectangle centred on 0, (0.6, 0.8) becomes (0.75, 1) and gives the point (75, 50). A
    // zero direction skips the division and yields the centre.
    if (Vector2::NotEquals(direction, Vector2{0.0f, 0.0f}))
    {
        const float larger = std::max(std::fabs(direction.x), std::fabs(direction.y));
        direction = Vector2{direction.x / larger, direction.y / larger};
    }
    Rect area = rect->get_rect();
    const Vector2 centre = area.get_center();
    return Vector3{centre.x + area.width * direction.x * 0.5f,
                   centre.y + area.height * direction.y * 0.5f, 0.0f};
}

// Goes through the virtual find operations, so an overridden one also governs event-driven moves.
// Other direction values leave the selection alone.
void Selectable::OnMoved_Impl(AxisEventInfo* eventInfo)
{
    Selectable* target = nullptr;
    switch (ScriptNullCheck(eventInfo)->get_direction())
    {
    case NavigationDirection::Left:
        target = FindLeftTarget();
        break;
    case NavigationDirection::Up:
        target = FindUpTarget();
        break;
    case NavigationDirection::Right:
        target = FindRightTarget();
        break;
    case NavigationDirection::Down:
        target = FindDownTarget();
        break;
    default:
        return;
    }
    MoveSelectionTo(eventInfo, target);
}

// A null target is the ordinary result of finding nothing that way and keeps the selection. The
// active test matters for explicit targets, which do not come from the list of enabled controls.
void Selectable::MoveSelectionTo(BaseEventInfo* eventInfo, Selectable* target)
{
    if (Object::op_Implicit(target) && target->IsActiveComponent())
        ScriptNullCheck(eventInfo)->set_selectedObject(target->get_gameObject());
}

void Selectable::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left)
        return;
    // Selecting comes before pointerDown is set. If it calls back into OnSelected, that pass does
    // not yet see this press, and the EvaluateState at the end brings the state to Pressed.
    if (IsInteractable() && m_Navigation.m_Mode != NavigationMode::None)
    {
        EventSystem* current = EventSystem::get_current();
        if (Object::op_Implicit(current))
            current->SetSelectedObject(get_gameObject(), eventInfo);
    }
    // Set even when the control is not interactable, so the state beneath the disabled look stays
    // current.
    pointerDown = true;
    EvaluateState(eventInfo);
}

// Leaves isSelected untouched, so a control that its press selected falls back to Highlighted, not
// Normal, even if the pointer has moved away.
void Selectable::OnPointerReleased_Impl(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left)
        return;
    pointerDown = false;
    EvaluateState(eventInfo);
}

void Selectable::OnPointerEntered_Impl(PointerEventInfo* eventInfo)
{
    pointerInside = true;
    EvaluateState(eventInfo);
}

// pointerDown stays set, so leaving during a held press ends Pressed but keeps Highlighted while
// the press target is still this object.
void Selectable::OnPointerExited_Impl(PointerEventInfo* eventInfo)
{
    pointerInside = false;
    EvaluateState(eventInfo);
}

void Selectable::OnSelected_Impl(BaseEventInfo* eventInfo)
{
    isSelected = true;
    EvaluateState(eventInfo);
}

// A control under the pointer can stay Highlighted after losing the selection, because
// IsHighlighted also accepts hovering.
void Selectable::OnDeselected_Impl(BaseEventInfo* eventInfo)
{
    isSelected = false;
    EvaluateState(eventInfo);
}

// Does nothing while the event system is in the middle of a selection, so a call from a select
// handler does not nest. isSelected is left for OnSelected to set.
void Selectable::Select_Impl()
{
    EventSystem* current = EventSystem::get_current();
    if (!Object::op_Implicit(current) || current->get_isSelecting())
        return;
    current->SetSelectedObject(get_gameObject());
}

void Selectable::Awake_Impl()
{
    UIComponentBase::Awake_Impl();
    // A graphic that is already assigned is kept. If the object has none of its own either, the
    // field stays empty and tinting and sprite swaps do nothing.
    if (!Object::op_Implicit(m_TargetGraphic))
        m_TargetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    s_ActiveSelectables->Add(this);
    // Derived from the selection alone; hovering shows again with the next event. The redraw is
    // instant so that a control does not fade in from its reset look.
    currentState = isSelected ? SelectableState::Highlighted : SelectableState::Normal;
    RefreshStateVisuals(true);
}

// Leaves the list first, so searches stop finding this control, and calls the base last, mirroring
// OnEnable.
void Selectable::OnDisable_Impl()
{
    s_ActiveSelectables->Remove(this);
    ResetVisualState();
    UIComponentBase::OnDisable_Impl();
}

// Animation writes the fields without going through the setters, so the redraw they would have
// caused is made here.
void Selectable::OnDidApplyAnimationProperties_Impl()
{
    OnPropertyChanged();
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::Selectable;

System::Object* PressedNeedsNoRecord()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("Is Pressed no longer requires eventData"));
}

ORVIX_SCRIPT_CLASS(Selectable, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Selectable"), 70);
    });
    builder.Interface<OrvixEngine::UI::IMovedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerPressedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerReleasedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerEnteredReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerExitedReceiver>();
    builder.Interface<OrvixEngine::UI::ISelectedReceiver>();
    builder.Interface<OrvixEngine::UI::IDeselectedReceiver>();
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_ActiveSelectables", &ORVIX_SELF::s_ActiveSelectables,
                        kScriptFieldPrivate);
    ORVIX_STORED_FIELD("m_Navigation", m_Navigation).ORVIX_FORMER_NAME("navigation");
    ORVIX_STORED_FIELD("m_Transition", m_Transition).ORVIX_FORMER_NAME("transition");
    ORVIX_STORED_FIELD("m_Colors", m_Colors).ORVIX_FORMER_NAME("colors");
    ORVIX_STORED_FIELD("m_SpriteState", m_SpriteState).ORVIX_FORMER_NAME("spriteState");
    ORVIX_STORED_FIELD("m_AnimationTriggers", m_AnimationTriggers)
        .ORVIX_FORMER_NAME("animationTriggers");
    ORVIX_STORED_FIELD("m_Interactable", m_Interactable)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            +[]() -> System::Object*
            {
                return ScriptNew<OrvixEngine::InspectorTooltipAttribute>(
                    ORVIX_STR("Can the Selectable be interacted with?"));
            });
    ORVIX_STORED_FIELD("m_TargetGraphic", m_TargetGraphic)
        .ORVIX_FORMER_NAME("highlightGraphic")
        .ORVIX_FORMER_NAME("m_HighlightGraphic");
    // Working state, registered apart from the stored fields above: events, the group scan and
    // OnEnable rebuild it.
    ORVIX_PRIVATE_FIELDS(canvasGroupsAllowInteraction, currentState, canvasGroupScratch,
                         pointerInside, pointerDown, isSelected);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_activeSelectables, get_navigation, set_navigation, get_transition,
                  set_transition, get_colors, set_colors, get_spriteState, set_spriteState,
                  get_animationTriggers, set_animationTriggers, get_highlightGraphic,
                  set_highlightGraphic, get_interactable, set_interactable, get_image, set_image,
                  get_animator, get_currentState, get_pointerInside, set_pointerInside,
                  get_pointerDown, set_pointerDown, get_isSelected, set_isSelected,
                  OnPropertyChanged);
    // IsPressed is overloaded, so each version is registered by itself with a cast that picks the
    // signature.
    builder.Method<static_cast<bool (Selectable::*)()>(&Selectable::IsPressed)>("IsPressed");
    builder
        .Method<static_cast<bool (Selectable::*)(OrvixEngine::UI::BaseEventInfo*)>(
            &Selectable::IsPressed)>("IsPressed")
        .Attribute<System::ObsoleteAttribute>(&PressedNeedsNoRecord);
    ORVIX_METHODS(IsHighlighted, UpdateInteractionState, EvaluateState, RefreshStateVisuals,
                  TweenTint, SwapSprite, FireTrigger, FireTriggerOn, FindSelectableInDirection,
                  PointOnRectEdge, MoveSelectionTo);
    // Operations introduced by this class, which subclasses may override; the list after it holds
    // those overriding the base. A new virtual belongs in the list that matches its declaration.
    ORVIX_VIRTUALS(IsInteractable, ResetVisualState, ApplyStateVisuals, FindLeftTarget,
                   FindRightTarget, FindUpTarget, FindDownTarget, OnMoved, OnPointerPressed,
                   OnPointerReleased, OnPointerEntered, OnPointerExited, OnSelected, OnDeselected,
                   Select);
    ORVIX_OVERRIDES(Awake, OnEnable, OnDisable, OnDidApplyAnimationProperties,
                    OnCanvasGroupChanged);
}
} // namespace
