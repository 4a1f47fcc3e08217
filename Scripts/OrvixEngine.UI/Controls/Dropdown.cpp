/*
 * Runs a selection control that opens a list copied from a template and closes it when an item is
 * picked, the area outside is clicked or the user cancels. Opening validates and equips the
 * template once, clones it, adds one item per option, sizes and places the list, fades it in and
 * lays an invisible blocker beneath it. A picked item's position among its siblings becomes the
 * new value, which refreshes the caption and raises the change event. Closing removes the blocker
 * at once but keeps the list until a coroutine has waited, and openList stays set during that time
 * so that a second list can't open. The registrations at the end describe these types to the
 * script runtime.
 */
#include "Scripts/OrvixEngine.UI/Controls/Dropdown.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <algorithm>

namespace OrvixEngine::UI
{
namespace
{
// Coroutine behind HideList. MoveNext is entered again after the wait, so what is needed then is
// kept in members, not in locals.
struct DestroyListRoutine : ScriptIterator
{
    Dropdown* m_Dropdown;
    float m_Delay;

    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        ORVIX_YIELD(ScriptNew<WaitForSeconds>(m_Delay));
        // The items go through their own destroy hook before the list object that contains them,
        // so a subclass that overrides item creation can take them back first.
        for (std::int32_t i = 0; i < m_Dropdown->items->get_Count(); ++i)
            if (m_Dropdown->items->get_Item(i) != nullptr)
                m_Dropdown->DestroyItemObject(m_Dropdown->items->get_Item(i));
        m_Dropdown->items->Clear();
        if (OrvixEngine::Object::op_Implicit(m_Dropdown->openList))
            m_Dropdown->DestroyListObject(m_Dropdown->openList);
        // Clearing the pointer is what lets ShowList open a new list, because it refuses while
        // openList is alive.
        m_Dropdown->openList = nullptr;
        ORVIX_ITERATOR_END
    }
};

// Finds the child position by comparing each sibling, and gives -1 when there is no parent or no
// match. SelectItem turns this position into an option index.
std::int32_t SiblingIndex(Transform* transform)
{
    Transform* parent = transform->get_parent();
    if (!Object::op_Implicit(parent))
        return -1;
    for (std::int32_t i = 0; i < parent->get_childCount(); ++i)
        if (Object::op_Equality(parent->GetChild(i), transform))
            return i;
    return -1;
}

template <class T> T* AddTo(GameObject* gameObject)
{
    return ScriptCast<T>(gameObject->AddComponent(ScriptTypeObjectOf<T>()));
}
} // namespace

void DropdownOptionList::Ctor()
{
    m_Options = ScriptNew<OptionList>();
}

// Hovering moves the selection to this item, so pointer and keyboard navigation carry on from the
// same place.
void DropdownListItem::OnPointerEntered(PointerEventInfo*)
{
    EventSystem* current = EventSystem::get_current();
    if (Object::op_Implicit(current))
        current->SetSelectedObject(get_gameObject(), current->GetSharedEventInfo());
}

// While the list is open the selection usually sits on an item, so the cancel arrives here and is
// handed up to the dropdown found among the parents.
void DropdownListItem::OnCancelled(BaseEventInfo*)
{
    auto* dropdown = GetComponentInParent<Dropdown>();
    if (Object::op_Implicit(dropdown))
        dropdown->HideList();
}

// The option list, event and item list exist before the base constructor runs. The tweener is not
// made here but in Awake, which is why FadeList tests it for null.
void Dropdown::Ctor()
{
    m_Options = ScriptNew<DropdownOptionList>();
    m_OnValueChanged = ScriptNew<DropdownValueEvent>();
    items = ScriptNew<ItemList>();
    Selectable::Ctor();
}

// Like the other reference setters below, this redraws the caption straight away, so a newly
// assigned label or icon shows the current option without a separate call.
void Dropdown::set_template(RectTransform* value)
{
    m_Template = value;
    RefreshCaption();
}

void Dropdown::set_captionLabel(Text* value)
{
    m_CaptionLabel = value;
    RefreshCaption();
}

void Dropdown::set_captionIcon(Image* value)
{
    m_CaptionIcon = value;
    RefreshCaption();
}

void Dropdown::set_itemLabel(Text* value)
{
    m_ItemLabel = value;
    RefreshCaption();
}

void Dropdown::set_itemIcon(Image* value)
{
    m_ItemIcon = value;
    RefreshCaption();
}

DropdownOptionList::OptionList* Dropdown::get_options()
{
    return ScriptNullCheck(m_Options)->get_options();
}

void Dropdown::set_options(DropdownOptionList::OptionList* value)
{
    ScriptNullCheck(m_Options)->set_options(value);
    RefreshCaption();
}

// Treats a missing option container or list as zero options, so callers can test the count before
// they use get_options, which insists on a container.
std::int32_t Dropdown::OptionCount()
{
    DropdownOptionList::OptionList* options =
        m_Options != nullptr ? m_Options->get_options() : nullptr;
    return options != nullptr ? options->get_Count() : 0;
}

// While playing, setting the same value or having no options ends here without an event. Outside
// play the value is applied and announced regardless.
void Dropdown::set_value(std::int32_t value)
{
    if (Application::get_isPlaying() && (value == m_Value || OptionCount() == 0))
        return;
    // With three options, 7 becomes 2 and -1 becomes 0. The inner max matters when there are no
    // options: the upper bound would be -1, and std::clamp requires it not to lie below the lower
    // one.
    m_Value = std::clamp(value, 0, std::max(OptionCount() - 1, 0));
    RefreshCaption();
    // Raised last, so listeners find the value and the caption already updated.
    ScriptNullCheck(m_OnValueChanged)->Invoke(m_Value);
}

// With no options the caption keeps whatever it showed before. A null option, or one without text,
// gives an empty caption.
void Dropdown::RefreshCaption()
{
    const std::int32_t count = OptionCount();
    if (count == 0)
        return;
    // The clamp protects this lookup only and leaves m_Value alone: a stored 5 with three options
    // shows option 2.
    DropdownOption* option = get_options()->get_Item(std::clamp(m_Value, 0, count - 1));
    if (Object::op_Implicit(m_CaptionLabel))
        m_CaptionLabel->set_text(option != nullptr && option->m_Text != nullptr
                                     ? option->m_Text
                                     : System::String::get_Empty());
    if (Object::op_Implicit(m_CaptionIcon))
    {
        m_CaptionIcon->set_sprite(option != nullptr ? option->m_Image : nullptr);
        // The icon is switched off when the option has no sprite, so that no empty image is drawn,
        // and comes back with the next option that has one.
        m_CaptionIcon->set_enabled(Object::op_Implicit(m_CaptionIcon->get_sprite()));
    }
}

void Dropdown::Awake_Impl()
{
    Selectable::Awake_Impl();
    alphaTweener = ScriptNew<CoroutineTweener<FloatTweenInfo>>();
    // The tweener needs a component to run its coroutine on, so the host is set before any fade
    // can start.
    alphaTweener->SetHost(this);
    if (Object::op_Implicit(m_CaptionIcon))
        m_CaptionIcon->set_enabled(Object::op_Implicit(m_CaptionIcon->get_sprite()));
    // The template is a pattern to copy, not something to show, so it is hidden from the start.
    if (Object::op_Implicit(m_Template))
        m_Template->get_gameObject()->SetActive(false);
}

// Checks the template and adds the parts that the list needs, so that its clones already carry
// them. Success is recorded in templateValid, which ShowList tests to avoid repeating the work; a
// failed check logs an error and leaves the flag false, so the next opening tries again.
void Dropdown::PrepareTemplate()
{
    templateValid = false;
    if (!Object::op_Implicit(m_Template))
    {
        Debug::LogError(ORVIX_STR("The drop-down list has no template."), this);
        return;
    }
    GameObject* templateObject = m_Template->get_gameObject();
    // The template is active while it is searched and equipped. Both ways out below switch it off
    // again.
    templateObject->SetActive(true);
    auto* toggle = m_Template->GetComponentInChildren<Toggle>();
    templateValid = true;
    System::String* problem = nullptr;
    // The order of the tests matters: the later ones use the toggle's transform and rely on this
    // one having found a toggle. The toggle must not be the template itself, because the template
    // becomes the list frame while the toggle is repeated inside it. Its parent becomes the
    // content that ShowList resizes, hence the rect transform. Label and icon must lie inside the
    // toggle so that cloning an item clones them too; otherwise the items would share one label.
    if (!Object::op_Implicit(toggle) ||
        Object::op_Equality(toggle->get_transform(), static_cast<Transform*>(m_Template)))
        problem = ORVIX_STR("The drop-down template has no item: a toggle below the template "
                            "is needed.");
    else if (ScriptAs<RectTransform>(toggle->get_transform()->get_parent()) == nullptr)
        problem = ORVIX_STR("The drop-down template's item toggle needs a rect transform as "
                            "its parent.");
    else if (Object::op_Implicit(m_ItemLabel) &&
             !m_ItemLabel->get_transform()->IsChildOf(toggle->get_transform()))
        problem = ORVIX_STR("The drop-down template's item label must lie inside the item "
                            "toggle.");
    else if (Object::op_Implicit(m_ItemIcon) &&
             !m_ItemIcon->get_transform()->IsChildOf(toggle->get_transform()))
        problem = ORVIX_STR("The drop-down template's item icon must lie inside the item "
                            "toggle.");
    if (problem != nullptr)
    {
        templateValid = false;
        Debug::LogError(problem, m_Template);
        templateObject->SetActive(false);
        return;
    }
    // The marker component records the item's parts. ShowList finds it in the cloned list and
    // reaches the label, icon and toggle through it.
    auto* item = AddTo<DropdownListItem>(toggle->get_gameObject());
    item->m_Text = m_ItemLabel;
    item->m_Image = m_ItemIcon;
    item->m_Toggle = toggle;
    item->m_RectTransform = ScriptCast<RectTransform>(toggle->get_transform());
    // A canvas with its own sorting lifts the list above the rest of the interface. The blocker
    // later takes the order just below, 29999.
    auto* canvas = GetOrAddComponent<Canvas>(templateObject);
    canvas->set_overrideSorting(true);
    canvas->set_sortingOrder(30000);
    // A nested canvas needs its own raycaster for its items to receive pointer events.
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    // The fade works by changing this group's alpha.
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    templateValid = true;
}

// Builds and shows the list. It does nothing if the control is inactive, not interactable or
// already has a list, which includes one that is still fading out.
void Dropdown::ShowList()
{
    if (!IsActiveComponent() || !IsInteractable() || Object::op_Implicit(openList))
        return;
    if (!templateValid)
    {
        PrepareTemplate();
        if (!templateValid)
            return;
    }
    auto* rootCanvas = GetComponentInParent<Canvas>();
    if (!Object::op_Implicit(rootCanvas))
        return;
    GameObject* templateObject = m_Template->get_gameObject();
    // The template is copied while active and hidden again at the end; nothing in between returns
    // early, so it can't be left showing.
    templateObject->SetActive(true);
    openList = CreateListObject(templateObject);
    openList->set_name(ORVIX_STR("Dropdown List"));
    openList->SetActive(true);
    auto* listRect = ScriptCast<RectTransform>(openList->get_transform());
    // Passing false keeps the local layout values, so the copy lands where the template sits under
    // the same parent.
    listRect->SetParent(m_Template->get_parent(), false);

    // This is the item inside the cloned list, not the one in the template, so the changes below
    // leave the template untouched.
    auto* itemTemplate = openList->GetComponentInChildren<DropdownListItem>();
    auto* content = ScriptCast<RectTransform>(itemTemplate->m_RectTransform->get_parent());
    itemTemplate->m_RectTransform->get_gameObject()->SetActive(true);

    Rect contentRect = content->get_rect();
    Rect itemRect = itemTemplate->m_RectTransform->get_rect();
    const Vector3 local = itemTemplate->m_RectTransform->get_localPosition();
    // The offsets are the gaps between the item's edges and the content's edges, measured before
    // the content is resized. With content from y -28 to 0 and an item from -10 to 10 at local y
    // -14, offsetMin.y is -10 + 28 - 14 = 4 and offsetMax.y is 10 - 0 - 14 = -4, a margin of 4 at
    // each end.
    const Vector2 offsetMin{itemRect.get_xMin() - contentRect.get_xMin() + local.x,
                            itemRect.get_yMin() - contentRect.get_yMin() + local.y};
    const Vector2 offsetMax{itemRect.get_xMax() - contentRect.get_xMax() + local.x,
                            itemRect.get_yMax() - contentRect.get_yMax() + local.y};
    const float itemHeight = itemRect.get_height();

    items->Clear();
    Toggle* previous = nullptr;
    for (std::int32_t i = 0; i < OptionCount(); ++i)
    {
        DropdownListItem* item = AddListItem(get_options()->get_Item(i), itemTemplate, items);
        if (item == nullptr)
            continue;
        Toggle* toggle = item->m_Toggle;
        // The state is set before the listener is added, so marking the current option doesn't
        // count as a pick.
        toggle->set_isOn(i == m_Value);
        Dropdown* self = this;
        toggle->get_valueChanged()->AddListener(ScriptLambda<Events::ScriptCallback<bool>>(
            [self, toggle](bool) { self->SelectItem(toggle); }));
        // Selecting the current option lets keyboard navigation start from it.
        if (toggle->get_isOn())
            toggle->Select();
        if (previous != nullptr)
        {
            // Links neighbouring items in both directions: down and right lead to the next, up and
            // left to the previous. The settings are local copies, so they take effect only when
            // written back. The first and last items get no link past the ends.
            NavigationSettings before = previous->get_navigation();
            NavigationSettings now = toggle->get_navigation();
            before.m_Mode = NavigationMode::Explicit;
            now.m_Mode = NavigationMode::Explicit;
            before.m_SelectOnDown = toggle;
            before.m_SelectOnRight = toggle;
            now.m_SelectOnLeft = previous;
            now.m_SelectOnUp = previous;
            previous->set_navigation(before);
            toggle->set_navigation(now);
        }
        previous = toggle;
    }

    Vector2 size = content->get_sizeDelta();
    // Three items of height 20 with the margins above give 20 * 3 + 4 + 4 = 68. Since sizeDelta is
    // written, this equals the height only if the content's top and bottom anchors coincide.
    size.y = itemHeight * static_cast<float>(items->get_Count()) + offsetMin.y - offsetMax.y;
    content->set_sizeDelta(size);
    // A list taller than its content shrinks to fit: 150 against 68 loses 82. If the content is
    // taller, the list keeps the template's height.
    const float extra = listRect->get_rect().get_height() - content->get_rect().get_height();
    if (extra > 0.0f)
    {
        Vector2 listSize = listRect->get_sizeDelta();
        listSize.y -= extra;
        listRect->set_sizeDelta(listSize);
    }

    auto* corners = ScriptArrayNew<Vector3>(4);
    listRect->GetWorldCorners(corners);
    auto* canvasRect = ScriptCast<RectTransform>(rootCanvas->get_transform());
    Rect bounds = canvasRect->get_rect();
    for (std::int32_t i = 0; i < 4; ++i)
    {
        // The corners come in world space and are brought into the canvas's own space, where its
        // rect is defined.
        const Vector3 point = canvasRect->InverseTransformPoint(corners->At(i));
        if (!bounds.Contains(Vector2{point.x, point.y}))
        {
            // One corner outside the canvas flips the list on both axes. The break is needed
            // because a second outside corner would flip it back.
            RectTransformUtility::FlipLayoutOnAxis(listRect, 0, false, false);
            RectTransformUtility::FlipLayoutOnAxis(listRect, 1, false, false);
            break;
        }
    }

    const std::int32_t count = items->get_Count();
    for (std::int32_t k = 0; k < count; ++k)
    {
        RectTransform* rect = items->get_Item(k)->m_RectTransform;
        Vector2 anchorMin = rect->get_anchorMin();
        Vector2 anchorMax = rect->get_anchorMax();
        // Anchoring to the content's bottom edge makes the position below count upwards from
        // there. The horizontal anchors stay as they were.
        anchorMin.y = 0.0f;
        anchorMax.y = 0.0f;
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        Vector2 position = rect->get_anchoredPosition();
        // The first option gets the highest place. With three items of height 20, a bottom margin
        // of 4 and a pivot of 0.5, item 0 lands at 4 + 40 + 10 = 54 and item 2 at 4 + 0 + 10 = 14.
        position.y = offsetMin.y + itemHeight * static_cast<float>(count - 1 - k) +
                     itemHeight * rect->get_pivot().y;
        rect->set_anchoredPosition(position);
        Vector2 itemSize = rect->get_sizeDelta();
        itemSize.y = itemHeight;
        rect->set_sizeDelta(itemSize);
    }

    FadeList(0.15f, 0.0f, 1.0f);
    templateObject->SetActive(false);
    // The item template is hidden but stays as the content's first child. SelectItem allows for it
    // when it turns a position into an index.
    itemTemplate->get_gameObject()->SetActive(false);
    // The blocker comes after the list because it reads the list canvas's sorting.
    blocker = CreateBlockerObject(rootCanvas);
}

// Makes one item, fills it from the option and appends it to itemList. It returns null, adding
// nothing, when the creation hook yields no item, and ShowList then skips that option.
DropdownListItem* Dropdown::AddListItem(DropdownOption* option, DropdownListItem* itemTemplate,
                                        ItemList* itemList)
{
    DropdownListItem* item = CreateItemObject(itemTemplate);
    if (!Object::op_Implicit(item))
        return nullptr;
    item->get_transform()->SetParent(itemTemplate->m_RectTransform->get_parent(), false);
    item->get_gameObject()->SetActive(true);
    System::String* text = option != nullptr ? option->m_Text : nullptr;
    // The number is the count before the item is added, so the third item with the text Red is
    // named "Item 2: Red".
    item->get_gameObject()->set_name(
        text != nullptr ? System::String::Concat("Item ", itemList->get_Count(), ": ", text)
                        : System::String::Concat("Item ", itemList->get_Count()));
    // A clone starts with the template toggle's state, so it is turned off; ShowList then marks
    // the current one.
    if (Object::op_Implicit(item->m_Toggle))
        item->m_Toggle->set_isOn(false);
    if (Object::op_Implicit(item->m_Text))
        item->m_Text->set_text(text);
    if (Object::op_Implicit(item->m_Image))
    {
        item->m_Image->set_sprite(option != nullptr ? option->m_Image : nullptr);
        item->m_Image->set_enabled(Object::op_Implicit(item->m_Image->get_sprite()));
    }
    itemList->Add(item);
    return item;
}

// Makes a transparent button across the root canvas, so that a click outside the list closes it
// instead of reaching the controls beneath.
GameObject* Dropdown::CreateBlockerObject_Impl(Canvas* rootCanvas)
{
    auto* blockerObject = ScriptNew<GameObject>(ORVIX_STR("Blocker"));
    auto* rect = AddTo<RectTransform>(blockerObject);
    rect->SetParent(rootCanvas->get_transform(), false);
    // Anchors at opposite corners with a zero size delta make the rect follow the canvas's size.
    rect->set_anchorMin(Vector2{0.0f, 0.0f});
    rect->set_anchorMax(Vector2{1.0f, 1.0f});
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
    auto* canvas = AddTo<Canvas>(blockerObject);
    canvas->set_overrideSorting(true);
    auto* listCanvas = openList != nullptr ? openList->GetComponent<Canvas>() : nullptr;
    if (Object::op_Implicit(listCanvas))
    {
        // One step below the list in the same sorting layer covers the other controls but leaves
        // the items clickable.
        canvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
        canvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    }
    AddTo<GraphicRaycaster>(blockerObject);
    AddTo<CanvasRenderer>(blockerObject);
    auto* image = AddTo<Image>(blockerObject);
    image->set_color(Color{0.0f, 0.0f, 0.0f, 0.0f});
    auto* button = AddTo<Button>(blockerObject);
    button->get_onClick()->AddListener(
        ScriptDelegateNew<Events::ScriptCallback<>, &Dropdown::HideList>(this));
    return blockerObject;
}

void Dropdown::DestroyBlockerObject_Impl(GameObject* blockerObject)
{
    Object::Destroy(blockerObject);
}

// The create and destroy hooks work in pairs. A subclass that supplies objects in its own way, for
// instance from a pool, should override both halves.
GameObject* Dropdown::CreateListObject_Impl(GameObject* templateObject)
{
    return Object::Instantiate<GameObject>(templateObject);
}

void Dropdown::DestroyListObject_Impl(GameObject* listObject)
{
    Object::Destroy(listObject);
}

// Instantiating a component clones its whole game object, so the label, icon and toggle below it
// come along.
DropdownListItem* Dropdown::CreateItemObject_Impl(DropdownListItem* itemTemplate)
{
    return Object::Instantiate<DropdownListItem>(itemTemplate);
}

// Starts the closing and returns before the list is gone. Without an open list it still drops any
// blocker and selects the dropdown.
void Dropdown::HideList()
{
    if (Object::op_Implicit(openList))
    {
        auto* group = openList->GetComponent<CanvasGroup>();
        // Fading from the present alpha avoids a jump when the list is closed while still fading
        // in.
        FadeList(0.15f, Object::op_Implicit(group) ? group->get_alpha() : 1.0f, 0.0f);
        StartCoroutine(DestroyListAfter(0.15f));
    }
    // The blocker goes immediately, so the rest of the interface takes clicks again during the
    // fade.
    if (blocker != nullptr)
        DestroyBlockerObject(blocker);
    blocker = nullptr;
    Select();
}

System::Collections::IEnumerator* Dropdown::DestroyListAfter(float delay)
{
    auto* routine = ScriptNew<DestroyListRoutine>();
    routine->m_Dropdown = this;
    routine->m_Delay = delay;
    return ScriptCast<System::Collections::IEnumerator>(routine);
}

void Dropdown::SelectItem(Toggle* toggle)
{
    // Clicking the option that is already chosen switches its toggle off, so it is switched on
    // again and still counts as a pick.
    if (!ScriptNullCheck(toggle)->get_isOn())
        toggle->set_isOn(true);
    // The hidden item template is child 0 and the items follow in option order, so option 2 is
    // child 3 and 3 - 1 gives 2. The template itself gives -1 and a failed search -2, and both are
    // turned away.
    const std::int32_t index = SiblingIndex(toggle->get_transform()) - 1;
    if (index < 0)
        return;
    set_value(index);
    HideList();
}

// Starts from the list's current alpha, or from 1 when it has no canvas group.
void Dropdown::FadeList(float duration, float target)
{
    if (!Object::op_Implicit(openList))
        return;
    auto* group = openList->GetComponent<CanvasGroup>();
    FadeList(duration, Object::op_Implicit(group) ? group->get_alpha() : 1.0f, target);
}

void Dropdown::FadeList(float duration, float start, float end)
{
    // Equal ends leave nothing to animate, and the tweener is null until Awake has run.
    if (end == start || alphaTweener == nullptr)
        return;
    FloatTweenInfo info{};
    info.duration = duration;
    info.startValue = start;
    info.targetValue = end;
    info.useUnscaledTime = true;
    info.AddChangeListener(
        ScriptDelegateNew<Events::ScriptCallback<float>, &Dropdown::SetListAlpha>(this));
    alphaTweener->StartTween(info);
}

void Dropdown::SetListAlpha(float alpha)
{
    // Checked on each call, because a tween step may arrive when the list no longer exists.
    if (!Object::op_Implicit(openList))
        return;
    auto* group = openList->GetComponent<CanvasGroup>();
    if (Object::op_Implicit(group))
        group->set_alpha(alpha);
}

void Dropdown::OnPointerClicked(PointerEventInfo*)
{
    ShowList();
}

// Opens the list for a submit as for a click; ShowList does its own checks on whether it may open.
void Dropdown::OnSubmitted(BaseEventInfo*)
{
    ShowList();
}

void Dropdown::OnCancelled(BaseEventInfo*)
{
    HideList();
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(DropdownOption, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("text", m_Text);
    ORVIX_STORED_FIELD("image", m_Image);
    // The casts choose among the overloads of Ctor, whose address alone would be ambiguous.
    builder.Constructor<static_cast<void (DropdownOption::*)()>(&DropdownOption::Ctor)>();
    builder.Constructor<static_cast<void (DropdownOption::*)(System::String*)>(
        &DropdownOption::Ctor)>();
    builder.Constructor<static_cast<void (DropdownOption::*)(OrvixEngine::Sprite*)>(
        &DropdownOption::Ctor)>();
    builder
        .Constructor<static_cast<void (DropdownOption::*)(System::String*, OrvixEngine::Sprite*)>(
            &DropdownOption::Ctor)>();
    ORVIX_METHODS(get_text, set_text, get_image, set_image);
}

ORVIX_SCRIPT_CLASS(DropdownOptionList, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("options", m_Options);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_options, set_options);
}

ORVIX_SCRIPT_CLASS(DropdownValueEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<std::int32_t>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(DestroyListRoutine, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIterator>();
    ORVIX_PRIVATE_FIELDS(m_Dropdown, m_Delay);
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(DropdownListItem, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<IPointerEnteredReceiver>();
    builder.Interface<ICancelledReceiver>();
    // ShowList reads these references from the cloned item although they were set on the
    // template's, so they have to be carried over by Instantiate.
    ORVIX_STORED_FIELD("m_Text", m_Text);
    ORVIX_STORED_FIELD("m_Image", m_Image);
    ORVIX_STORED_FIELD("m_RectTransform", m_RectTransform);
    ORVIX_STORED_FIELD("m_Toggle", m_Toggle);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_text, set_text, get_image, set_image, get_rectTransform, set_rectTransform,
                  get_toggle, set_toggle, OnPointerEntered, OnCancelled);
}

ORVIX_SCRIPT_CLASS(Dropdown, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Dropdown"));
    });
    // These interfaces are how the event system finds the click, submit and cancel handlers on the
    // component.
    builder.Interface<IPointerClickedReceiver>();
    builder.Interface<ISubmittedReceiver>();
    builder.Interface<ICancelledReceiver>();
    ORVIX_STORED_FIELD("m_Template", m_Template);
    ORVIX_STORED_FIELD("m_CaptionLabel", m_CaptionLabel);
    ORVIX_STORED_FIELD("m_CaptionIcon", m_CaptionIcon);
    ORVIX_STORED_FIELD("m_ItemLabel", m_ItemLabel);
    ORVIX_STORED_FIELD("m_ItemIcon", m_ItemIcon);
    ORVIX_STORED_FIELD("m_Value", m_Value);
    ORVIX_STORED_FIELD("m_Options", m_Options);
    ORVIX_STORED_FIELD("m_OnValueChanged", m_OnValueChanged);
    // These hold the state of a running dropdown and are registered apart from the stored settings
    // above.
    ORVIX_PRIVATE_FIELDS(openList, blocker, items, alphaTweener, templateValid);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_template, set_template, get_captionLabel, set_captionLabel, get_captionIcon,
                  set_captionIcon, get_itemLabel, set_itemLabel, get_itemIcon, set_itemIcon,
                  get_options, set_options, get_onValueChanged, set_onValueChanged, get_value,
                  set_value, RefreshCaption, PrepareTemplate, ShowList, HideList, AddListItem,
                  DestroyListAfter, SelectItem);
    builder.Method<static_cast<void (Dropdown::*)(float, float)>(&Dropdown::FadeList)>("FadeList");
    builder.Method<static_cast<void (Dropdown::*)(float, float, float)>(&Dropdown::FadeList)>(
        "FadeList");
    ORVIX_METHODS(SetListAlpha, OptionCount);
    // Registered as virtual so that subclasses can replace how the blocker, list and items are
    // made and destroyed.
    ORVIX_VIRTUALS(CreateBlockerObject, DestroyBlockerObject, CreateListObject, DestroyListObject,
                   CreateItemObject, DestroyItemObject);
    ORVIX_METHODS(OnPointerClicked, OnSubmitted, OnCancelled);
    ORVIX_OVERRIDES(Awake);
}
} // namespace
