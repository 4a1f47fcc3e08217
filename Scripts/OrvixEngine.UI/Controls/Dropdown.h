// OrvixEngine.UI.Dropdown (menu "UI/Dropdown"): a selectable that shows the
// chosen option in a caption and, when clicked, opens a list cloned from a
// template: one toggle per option on a canvas of its own above everything,
// with an invisible full-canvas blocker behind it that closes the list. A
// chosen item sets the value, raises the value event and fades the list out;
// the list counts as open until it is destroyed. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Tweens/CoroutineTweener.h"
#include "Scripts/OrvixEngine.UI/Tweens/TweenInfo.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Sprite.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine
{
struct Canvas;
struct GameObject;
struct RectTransform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Image;
struct Text;
struct Toggle;

// The constructors write just the fields they are given: the text overload leaves m_Image
// untouched and the image overload leaves m_Text untouched. Code that shows an option must
// therefore cope with either one being absent.
struct DropdownOption : System::Object
{
    System::String* m_Text;
    OrvixEngine::Sprite* m_Image;

    void Ctor() {}
    void Ctor(System::String* text) { m_Text = text; }
    void Ctor(OrvixEngine::Sprite* image) { m_Image = image; }
    void Ctor(System::String* text, OrvixEngine::Sprite* image)
    {
        m_Text = text;
        m_Image = image;
    }

    System::String* get_text() { return m_Text; }
    void set_text(System::String* value) { m_Text = value; }
    OrvixEngine::Sprite* get_image() { return m_Image; }
    void set_image(OrvixEngine::Sprite* value) { m_Image = value; }
};

// Wraps the plain list in an object of its own. The setter stores the pointer it is given without
// copying, so whoever keeps that list can still change the options through it.
struct DropdownOptionList : System::Object
{
    using OptionList = System::Collections::Generic::List<DropdownOption*>;

    OptionList* m_Options;

    void Ctor();

    OptionList* get_options() { return m_Options; }
    void set_options(OptionList* value) { m_Options = value; }
};

// The event argument is a 32-bit integer, the same type as m_Value, so listeners get the option's
// index and not its text or image.
struct DropdownValueEvent : OrvixEngine::Events::ScriptEvent<std::int32_t>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<std::int32_t>::Ctor(); }
};

// Added to the template's item toggle: hovering selects the item, a cancel
// closes the list.
struct DropdownListItem : OrvixEngine::MonoBehaviour
{
    Text* m_Text;
    Image* m_Image;
    OrvixEngine::RectTransform* m_RectTransform;
    Toggle* m_Toggle;

    void Ctor() {}

    Text* get_text() { return m_Text; }
    void set_text(Text* value) { m_Text = value; }
    Image* get_image() { return m_Image; }
    void set_image(Image* value) { m_Image = value; }
    OrvixEngine::RectTransform* get_rectTransform() { return m_RectTransform; }
    void set_rectTransform(OrvixEngine::RectTransform* value) { m_RectTransform = value; }
    Toggle* get_toggle() { return m_Toggle; }
    void set_toggle(Toggle* value) { m_Toggle = value; }

    void OnPointerEntered(PointerEventInfo* eventInfo);
    void OnCancelled(BaseEventInfo* eventInfo);
};

struct Dropdown : Selectable
{
    using ItemList = System::Collections::Generic::List<DropdownListItem*>;

    OrvixEngine::RectTransform* m_Template;
    Text* m_CaptionLabel;
    Image* m_CaptionIcon;
    Text* m_ItemLabel;
    Image* m_ItemIcon;
    std::int32_t m_Value;
    // Holds the wrapper, while get_options and set_options on this class deal in the inner list.
    // The two types are not interchangeable, so m_Options cannot be assigned from the result of
    // get_options.
    DropdownOptionList* m_Options;
    DropdownValueEvent* m_OnValueChanged;

    // These five members have no accessors, unlike the m_ fields above. They describe the list
    // while the control runs, not how it was set up.
    OrvixEngine::GameObject* openList;
    OrvixEngine::GameObject* blocker;
    ItemList* items;
    CoroutineTweener<FloatTweenInfo>* alphaTweener;
    bool templateValid;

    void Ctor();

    OrvixEngine::RectTransform* get_template() { return m_Template; }
    void set_template(OrvixEngine::RectTransform* value);
    Text* get_captionLabel() { return m_CaptionLabel; }
    void set_captionLabel(Text* value);
    Image* get_captionIcon() { return m_CaptionIcon; }
    void set_captionIcon(Image* value);
    Text* get_itemLabel() { return m_ItemLabel; }
    void set_itemLabel(Text* value);
    Image* get_itemIcon() { return m_ItemIcon; }
    void set_itemIcon(Image* value);
    DropdownOptionList::OptionList* get_options();
    void set_options(DropdownOptionList::OptionList* value);
    DropdownValueEvent* get_onValueChanged() { return m_OnValueChanged; }
    // Swaps the whole event object. Listeners added to the previous event stay with that object
    // and are not carried over to the new one.
    void set_onValueChanged(DropdownValueEvent* value) { m_OnValueChanged = value; }
    // Returns the stored index as it is, with no check against the number of options at the time
    // of the call.
    std::int32_t get_value() { return m_Value; }
    void set_value(std::int32_t value);

    void RefreshCaption();
    void PrepareTemplate();
    void ShowList();
    void HideList();
    DropdownListItem* AddListItem(DropdownOption* option, DropdownListItem* itemTemplate,
                                  ItemList* itemList);
    // Returns an enumerator, so the delay can pass over several frames without blocking the
    // caller. Calling the method is not enough: the enumerator has to be run as a coroutine.
    System::Collections::IEnumerator* DestroyListAfter(float delay);
    void SelectItem(Toggle* toggle);
    // Takes just the end value, where the overload below is also given the start. The third
    // parameter decides which one is called, so dropping an argument changes the meaning without a
    // compile error.
    void FadeList(float duration, float target);
    void FadeList(float duration, float start, float end);
    void SetListAlpha(float alpha);
    std::int32_t OptionCount();

    // The six hooks below form create and destroy pairs, each declared through the macro beside
    // its _Impl body. A derived class that replaces one half of a pair should look at the other,
    // since the destroy hook receives the kind of object its create hook returns.
    ORVIX_VIRTUAL(CreateBlockerObject)
    OrvixEngine::GameObject* CreateBlockerObject_Impl(OrvixEngine::Canvas* rootCanvas);
    ORVIX_VIRTUAL(DestroyBlockerObject)
    void DestroyBlockerObject_Impl(OrvixEngine::GameObject* blockerObject);
    ORVIX_VIRTUAL(CreateListObject)
    OrvixEngine::GameObject* CreateListObject_Impl(OrvixEngine::GameObject* templateObject);
    ORVIX_VIRTUAL(DestroyListObject)
    void DestroyListObject_Impl(OrvixEngine::GameObject* listObject);
    ORVIX_VIRTUAL(CreateItemObject)
    DropdownListItem* CreateItemObject_Impl(DropdownListItem* itemTemplate);
    // Does nothing by default. An override that sets up something extra for each item can undo it
    // here.
    ORVIX_VIRTUAL(DestroyItemObject) void DestroyItemObject_Impl(DropdownListItem*) {}

    void OnPointerClicked(PointerEventInfo* eventInfo);
    void OnSubmitted(BaseEventInfo* eventInfo);
    void OnCancelled(BaseEventInfo* eventInfo);

    void Awake_Impl();
};
} // namespace OrvixEngine::UI
