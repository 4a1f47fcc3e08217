// Native bodies of the immediate-mode GUI's static classes: OrvixEngine.GUI
// (15), GUILayoutUtility (2), GUISettings (1), GUIUtility (15) and GUIClip
// (2), over the GUI state, the native controls, the windows and the clip
// stack of Runtime/IMGUI. The IntPtr style arguments are the native style a
// managed style handle holds. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDrawingResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedGUIContent.h"

#include <cstdint>
#include <string>

namespace
{
// The copy buffer of GUIUtility: one process-wide text, not the device's
// pasteboard.
std::string& CopyBuffer()
{
    // A function-local static is built on the first call, so no other static initialiser can see
    // it unbuilt. It starts empty, which is what the getter hands back before any script has set a
    // text, and it lives until the process ends.
    static std::string s_Buffer;
    return s_Buffer;
}

InputEventRecord& CurrentEvent()
{
    // Precondition: the GUI state's currentEvent points at an event, because the reference is
    // formed straight from it. ClipPushBody and ClipPopBody both come through here, so those two
    // calls belong inside the handling of a GUI event.
    return *GetGUIState().currentEvent;
}

// GUI ---------------------------------------------------------------------

void GUIGetColorBody(ColorRGBAf* color)
{
    *color = GetGUIState().color;
}

void GUISetColorBody(const ColorRGBAf* color)
{
    // The colour is copied into the state, so the script's struct need not outlive the call. The
    // components are stored as given, with no clamping.
    GetGUIState().color = *color;
}

ScriptingBool GUIGetChangedBody()
{
    // The state keeps this flag as a number; the comparison turns whatever non-zero value it holds
    // into a plain true for the managed side.
    return GetGUIState().changed != 0;
}

void GUISetChangedBody(ScriptingBool changed)
{
    // Normalises to exactly 0 or 1. The flag is a plain store, so a script can clear it before a
    // group of controls and read it afterwards through GUIGetChangedBody.
    GetGUIState().changed = changed ? 1 : 0;
}

ScriptingBool GUIGetEnabledBody()
{
    // Reads back the flag GUISetEnabledBody stores, by the same non-zero test as the changed flag.
    return GetGUIState().enabled != 0;
}

void GUISetEnabledBody(ScriptingBool enabled)
{
    // Like the changed flag, it is kept as 0 or 1 in the shared GUI state, so it stays in force
    // for later calls until something sets it again.
    GetGUIState().enabled = enabled ? 1 : 0;
}

// Tooltips are not shown on this platform.
void GUISetTooltipBody(ICallString) {}

// The style arrives as the native record's address and is used directly, with no handle lookup and
// no null test, so the caller must pass the pointer of a living style. The content is still a
// managed object and is converted on each call.
void GUIDoLabelBody(const Rectf* rect, ScriptingObjectPtr content, void* style)
{
    IMGUI::DoLabel(*rect, GUIContentFromManaged(content), *static_cast<const GUIStyle*>(style));
}

ScriptingObjectPtr GUIGetBlendMaterialBody()
{
    // The managed side cannot hold a native Material pointer, so it is given the wrapper object
    // that stands for the material instead.
    return GetOrCreateManagedWrapper(GetClipMaterial());
}

ScriptingObjectPtr GUIGetBlitMaterialBody()
{
    // Same path as the blend material, but over a different native material; the two getters must
    // not be swapped when this list is edited.
    return GetOrCreateManagedWrapper(GetBlitMaterial());
}

// The answer comes back from the same call that handles the control, as immediate-mode code
// expects. No control id is passed in, unlike GUIDoToggleBody, where the script supplies one.
ScriptingBool GUIDoButtonBody(const Rectf* rect, ScriptingObjectPtr content, void* style)
{
    return IMGUI::DoButton(*rect, GUIContentFromManaged(content),
                           *static_cast<const GUIStyle*>(style));
}

// The caller owns both the id and the value: the current value goes in, and the value returned is
// what the script should keep for its next pass. Nothing is stored by this body itself.
ScriptingBool GUIDoToggleBody(const Rectf* rect, std::int32_t id, ScriptingBool value,
                              ScriptingObjectPtr content, void* style)
{
    return IMGUI::DoToggle(*rect, id, value != 0, GUIContentFromManaged(content),
                           *static_cast<const GUIStyle*>(style));
}

ScriptingBool GUIGetUsePageScrollbarsBody()
{
    // A constant answer: no GUI state or skin is consulted, so scripts see the same value on each
    // call.
    return true;
}

// There are no editor windows in the player.
void GUIInternalRepaintEditorWindowBody() {}

// Style and skin are managed objects here and are handed on untouched, unlike the label, button
// and toggle bodies, whose style is a native pointer. The function is likewise passed on as a
// managed object and is not invoked in this body. The rectangle returned is the one
// ShowModalWindow answers.
Rectf GUIDoModalWindowBody(std::int32_t id, const Rectf* rect, ScriptingObjectPtr function,
                           ScriptingObjectPtr content, ScriptingObjectPtr style,
                           ScriptingObjectPtr skin)
{
    return ShowModalWindow(id, *rect, function, GUIContentFromManaged(content), style, skin);
}

// GUILayoutUtility and GUISettings ---------------------------------------------

Rectf LayoutGetWindowRectBody(std::int32_t id)
{
    // Windows are looked up by the id the script gave them, the same key that LayoutMoveWindowBody
    // uses.
    return GetWindowRect(id);
}

void LayoutMoveWindowBody(std::int32_t id, const Rectf* rect)
{
    // The rectangle is dereferenced here and passed on together with the window's id; nothing is
    // returned, so a script that wants the resulting position asks LayoutGetWindowRectBody.
    MoveWindow(id, *rect);
}

float SettingsGetCursorFlashSpeedBody()
{
    // The speed is a constant of the native GUI code, not a setting a script can change through
    // these bindings.
    return IMGUI::kCursorFlashSpeed;
}

// GUIUtility ----------------------------------------------------------------

float UtilityGetPixelsPerPointBody()
{
    // Read from the GUI state on each call, so a change of scale there is seen by the next query.
    return GetGUIState().pixelsPerPoint;
}

std::int32_t UtilityGetControlIDBody(std::int32_t hint, std::int32_t focusType)
{
    // The two-argument form passes no rectangle; UtilityGetNextControlIDBody uses the form that
    // takes one.
    return GetControlID(hint, focusType);
}

std::int32_t UtilityGetNextControlIDBody(std::int32_t hint, std::int32_t focusType,
                                         const Rectf* rect)
{
    // The rectangle is passed on as a pointer, not dereferenced here, which selects the
    // three-argument form of GetControlID.
    return GetControlID(hint, focusType, rect);
}

std::int32_t UtilityGetHotControlBody()
{
    // The hot control sits behind the state's controls pointer, while the keyboard control is a
    // direct member of the state. Code that saves or resets one does not thereby cover the other.
    return GetGUIState().controls->hotControl;
}

void UtilitySetHotControlBody(std::int32_t id)
{
    // The id is stored as given, without checking that a control with that id exists.
    GetGUIState().controls->hotControl = id;
}

std::int32_t UtilityGetKeyboardControlBody()
{
    // Taken from the GUI state itself, not from the controls record that holds the hot control.
    return GetGUIState().keyboardControl;
}

void UtilitySetKeyboardControlBody(std::int32_t id)
{
    // A plain store, as for the hot control: no control is notified from here.
    GetGUIState().keyboardControl = id;
}

ScriptingStringPtr UtilityGetSystemCopyBufferBody()
{
    // The buffer is passed as a null-terminated string with no length, and the script gets a new
    // managed string, so later changes to the buffer do not alter strings already returned.
    return ScriptingStringNew(CopyBuffer().c_str());
}

void UtilitySetSystemCopyBufferBody(ICallString text)
{
    // The text is converted to UTF-8 and replaces the whole buffer; nothing is appended.
    CopyBuffer() = text.ToUTF8();
}

// One skin serves every skin mode.
ScriptingObjectPtr UtilityGetDefaultSkinBody(std::int32_t)
{
    // The mode parameter is left unnamed because the result does not depend on it.
    return GetOrCreateManagedWrapper(GetDefaultSkin());
}

// Leaving the GUI pass is the managed side's exception.
void UtilityExitGUIBody() {}

std::int32_t UtilityGetGUIDepthBody()
{
    // Read-only for scripts: no setter is bound, so the nesting count is maintained by native code
    // alone.
    return GetGUIState().guiNestingDepth;
}

ScriptingBool UtilityGetMouseUsedBody()
{
    // Reports the flag last written to the shared state, by UtilitySetMouseUsedBody or by native
    // code.
    return GetGUIState().mouseUsed != 0;
}

void UtilitySetMouseUsedBody(ScriptingBool used)
{
    // Stored as 0 or 1, following the other flags of the GUI state.
    GetGUIState().mouseUsed = used ? 1 : 0;
}

void UtilitySetTextFieldInputBody(ScriptingBool active)
{
    // The input manager may be absent; the request is then dropped without an error and is not
    // remembered for later.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(active != 0);
}

// GUIClip -------------------------------------------------------------------

void ClipPushBody(const Rectf* screenRect, const Vector2f* scrollOffset,
                  const Vector2f* renderOffset, ScriptingBool resetOffset)
{
    // Both offsets and the rectangle are read through the pointers on the spot. The current event
    // is passed along with them, so the clip stack has the event at hand when the clip changes.
    GUIClip::Push(CurrentEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
}

void ClipPopBody()
{
    // Takes the same current event as ClipPushBody. Scripts must pair each push with one pop, in
    // nested order, since pop names no particular clip.
    GUIClip::Pop(CurrentEvent());
}

// Pastes the class and member into a function name and also turns them into the lookup name. For
// klass GUI and member get_changed it defines Register_OrvixEngine_GUI_get_changed, which binds
// the string OrvixEngine.GUI::get_changed. The member must therefore be spelt just as the managed
// declaration spells it. The cast erases the body's signature, so the compiler cannot check that
// it agrees with the managed one.
#define ORVIX_GUI_BINDING(klass, member, body)                                                     \
    void Register_OrvixEngine_##klass##_##member()                                                 \
    {                                                                                              \
        AddInternalCall("OrvixEngine." #klass "::" #member, reinterpret_cast<const void*>(&body)); \
    }
// In this list the members with an INTERNAL_ prefix take their rectangles, colours and vectors by
// pointer. A new member needs a line here and an entry in kGUIBindings below; this line alone only
// defines the function.
ORVIX_GUI_BINDING(GUI, INTERNAL_get_color, GUIGetColorBody)
ORVIX_GUI_BINDING(GUI, INTERNAL_set_color, GUISetColorBody)
ORVIX_GUI_BINDING(GUI, get_changed, GUIGetChangedBody)
ORVIX_GUI_BINDING(GUI, set_changed, GUISetChangedBody)
ORVIX_GUI_BINDING(GUI, get_enabled, GUIGetEnabledBody)
ORVIX_GUI_BINDING(GUI, set_enabled, GUISetEnabledBody)
ORVIX_GUI_BINDING(GUI, Internal_SetTooltip, GUISetTooltipBody)
ORVIX_GUI_BINDING(GUI, INTERNAL_CALL_DoLabel, GUIDoLabelBody)
ORVIX_GUI_BINDING(GUI, get_blendMaterial, GUIGetBlendMaterialBody)
ORVIX_GUI_BINDING(GUI, get_blitMaterial, GUIGetBlitMaterialBody)
ORVIX_GUI_BINDING(GUI, INTERNAL_CALL_DoButton, GUIDoButtonBody)
ORVIX_GUI_BINDING(GUI, INTERNAL_CALL_DoToggle, GUIDoToggleBody)
ORVIX_GUI_BINDING(GUI, get_usePageScrollbars, GUIGetUsePageScrollbarsBody)
ORVIX_GUI_BINDING(GUI, InternalRepaintEditorWindow, GUIInternalRepaintEditorWindowBody)
ORVIX_GUI_BINDING(GUI, INTERNAL_CALL_DoModalWindow, GUIDoModalWindowBody)
ORVIX_GUI_BINDING(GUILayoutUtility, Internal_GetWindowRect, LayoutGetWindowRectBody)
ORVIX_GUI_BINDING(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow, LayoutMoveWindowBody)
ORVIX_GUI_BINDING(GUISettings, Internal_GetCursorFlashSpeed, SettingsGetCursorFlashSpeedBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_GetPixelsPerPoint, UtilityGetPixelsPerPointBody)
ORVIX_GUI_BINDING(GUIUtility, GetControlID, UtilityGetControlIDBody)
ORVIX_GUI_BINDING(GUIUtility, INTERNAL_CALL_Internal_GetNextControlID2, UtilityGetNextControlIDBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_GetHotControl, UtilityGetHotControlBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_SetHotControl, UtilitySetHotControlBody)
ORVIX_GUI_BINDING(GUIUtility, get_keyboardControl, UtilityGetKeyboardControlBody)
ORVIX_GUI_BINDING(GUIUtility, set_keyboardControl, UtilitySetKeyboardControlBody)
ORVIX_GUI_BINDING(GUIUtility, get_systemCopyBuffer, UtilityGetSystemCopyBufferBody)
ORVIX_GUI_BINDING(GUIUtility, set_systemCopyBuffer, UtilitySetSystemCopyBufferBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_GetDefaultSkin, UtilityGetDefaultSkinBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_ExitGUI, UtilityExitGUIBody)
ORVIX_GUI_BINDING(GUIUtility, Internal_GetGUIDepth, UtilityGetGUIDepthBody)
ORVIX_GUI_BINDING(GUIUtility, get_mouseUsed, UtilityGetMouseUsedBody)
ORVIX_GUI_BINDING(GUIUtility, set_mouseUsed, UtilitySetMouseUsedBody)
ORVIX_GUI_BINDING(GUIUtility, set_textFieldInput, UtilitySetTextFieldInputBody)
ORVIX_GUI_BINDING(GUIClip, INTERNAL_CALL_Push, ClipPushBody)
ORVIX_GUI_BINDING(GUIClip, Pop, ClipPopBody)
#undef ORVIX_GUI_BINDING

const ScriptBindingRegistrationFunction kGUIBindings[] = {
    &Register_OrvixEngine_GUI_INTERNAL_get_color,
    &Register_OrvixEngine_GUI_INTERNAL_set_color,
    &Register_OrvixEngine_GUI_get_changed,
    &Register_OrvixEngine_GUI_set_changed,
    &Register_OrvixEngine_GUI_get_enabled,
    &Register_OrvixEngine_GUI_set_enabled,
    &Register_OrvixEngine_GUI_Internal_SetTooltip,
    &Register_OrvixEngine_GUI_INTERNAL_CALL_DoLabel,
    &Register_OrvixEngine_GUI_get_blendMaterial,
    &Register_OrvixEngine_GUI_get_blitMaterial,
    &Register_OrvixEngine_GUI_INTERNAL_CALL_DoButton,
    &Register_OrvixEngine_GUI_INTERNAL_CALL_DoToggle,
    &Register_OrvixEngine_GUI_get_usePageScrollbars,
    &Register_OrvixEngine_GUI_InternalRepaintEditorWindow,
    &Register_OrvixEngine_GUI_INTERNAL_CALL_DoModalWindow,
    &Register_OrvixEngine_GUILayoutUtility_Internal_GetWindowRect,
    &Register_OrvixEngine_GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow,
    &Register_OrvixEngine_GUISettings_Internal_GetCursorFlashSpeed,
    &Register_OrvixEngine_GUIUtility_Internal_GetPixelsPerPoint,
    &Register_OrvixEngine_GUIUtility_GetControlID,
    &Register_OrvixEngine_GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2,
    &Register_OrvixEngine_GUIUtility_Internal_GetHotControl,
    &Register_OrvixEngine_GUIUtility_Internal_SetHotControl,
    &Register_OrvixEngine_GUIUtility_get_keyboardControl,
    &Register_OrvixEngine_GUIUtility_set_keyboardControl,
    &Register_OrvixEngine_GUIUtility_get_systemCopyBuffer,
    &Register_OrvixEngine_GUIUtility_set_systemCopyBuffer,
    &Register_OrvixEngine_GUIUtility_Internal_GetDefaultSkin,
    &Register_OrvixEngine_GUIUtility_Internal_ExitGUI,
    &Register_OrvixEngine_GUIUtility_Internal_GetGUIDepth,
    &Register_OrvixEngine_GUIUtility_get_mouseUsed,
    &Register_OrvixEngine_GUIUtility_set_mouseUsed,
    &Register_OrvixEngine_GUIUtility_set_textFieldInput,
    &Register_OrvixEngine_GUIClip_INTERNAL_CALL_Push,
    &Register_OrvixEngine_GUIClip_Pop,
};
// The array holds nothing but function addresses, so it is constant-initialised and already
// complete when this object is constructed.
const ScriptBindingRegistrationList s_GUIBindings(kGUIBindings);
} // namespace
