/*
 * Implements the popup as a function called on each GUI event that keeps nothing per popup: the
 * open flag and chosen index come in by reference, and the control hint is the only shared value.
 * The event is read first, then either the closed label or the open list is drawn. A release is
 * noted before the list is drawn and acted on after it, so the list still sees the event that
 * closes it. ShowWithSkinStyles looks up two styles and forwards to Show.
 */
#include "Scripts/Game/Utility/Demos/ListPopup.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::Event;
using OrvixEngine::EventType;
using OrvixEngine::GUI;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;

void ListPopup::StaticCtor()
{
    controlHint = UtilityNames::ListPopupHintText()->GetHashCode();
}

bool ListPopup::Show(Rect position, bool& showList, std::int32_t& listEntry,
                     OrvixEngine::GUIContent* buttonContent, ScriptArray<System::Object*>* list,
                     GUIStyle* buttonStyle, GUIStyle* boxStyle, GUIStyle* listStyle,
                     ListPopupCallback* callback)
{
    // Requested before any branch, so a call takes this ID in every event, open or closed.
    const std::int32_t id = GUIUtility::GetControlID(controlHint, OrvixEngine::FocusType::Passive);
    bool confirmed = false;
    Event* current = ScriptNullCheck(Event::get_current());
    const EventType type = current->GetTypeForControl(id);
    // The position is not tested, so a release anywhere confirms while the list is open.
    if (type == EventType::MouseUp && showList)
    {
        ScriptNullCheck(callback)->Invoke();
        confirmed = true;
    }
    else if (type == EventType::MouseDown && position.Contains(current->get_mousePosition()))
    {
        GUIUtility::Internal_SetHotControl(id);
        showList = true;
    }

    if (!showList)
    {
        GUI::Label(position, buttonContent, buttonStyle);
        return false;
    }
    ScriptArray<System::Object*>* choices = ScriptNullCheck(list);
    const std::int32_t count = choices->Length();
    // The grid takes strings, so the choices are turned to text again in every event while the
    // list is open; a null entry fails the null check.
    auto* texts = ScriptArrayNew<System::String*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        texts->AtUnchecked(i) = ScriptNullCheck(choices->AtUnchecked(i))->ToString();
    // Three choices give a list 60 pixels high, starting at the closed label's top edge.
    const Rect listRect{position.x, position.y, position.width,
                        kRowHeight * static_cast<float>(count)};
    GUI::Box(listRect, System::String::get_Empty(), boxStyle);
    listEntry = GUI::SelectionGrid(listRect, listEntry, texts, 1, listStyle);
    // Closing waits until the grid has had the release, since its result is what sets listEntry.
    if (confirmed)
    {
        showList = false;
        return true;
    }
    return false;
}

bool ListPopup::ShowWithSkinStyles(Rect position, bool& showList, std::int32_t& listEntry,
                                   OrvixEngine::GUIContent* buttonContent,
                                   ScriptArray<System::Object*>* list, GUIStyle* listStyle,
                                   ListPopupCallback* callback)
{
    return Show(position, showList, listEntry, buttonContent, list,
                GUIStyle::op_Implicit(UtilityNames::ListPopupButtonStyle()),
                GUIStyle::op_Implicit(UtilityNames::ListPopupBoxStyle()), listStyle, callback);
}

namespace
{
ORVIX_SCRIPT_CLASS(ListPopupCallback, kGameImage, kGameNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}
ORVIX_SCRIPT_CLASS(ListPopup, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(controlHint);
    ORVIX_METHODS(Show, ShowWithSkinStyles);
}
} // namespace
} // namespace Kelvandor
