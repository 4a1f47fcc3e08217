// OrvixEngine.GUI, GUIUtility, GUIClip, the state-object table and the
// abort exception: the GUI pass entry and exit, the GUI-wide state and the
// basic controls, and registration.
#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace
{
using OrvixEngine::Color;
using OrvixEngine::GUIContent;
using OrvixEngine::GUISkin;
using OrvixEngine::Material;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using System::String;

// Each binding pairs a C++ signature with the full managed signature of one engine call, and the
// two must agree. By-reference value types cross as pointers and System.Boolean crosses as a
// 32-bit integer, which is why the wrappers below convert with "!= 0" and "? 1 : 0".
ScriptBinding<void(Color*)> s_GetColor("OrvixEngine.GUI::INTERNAL_get_color(OrvixEngine.Color&)");
ScriptBinding<void(Color*)> s_SetColor("OrvixEngine.GUI::INTERNAL_set_color(OrvixEngine.Color&)");
ScriptBinding<std::int32_t()> s_GetChanged("OrvixEngine.GUI::get_changed()");
ScriptBinding<void(std::int32_t)> s_SetChanged("OrvixEngine.GUI::set_changed(System.Boolean)");
ScriptBinding<std::int32_t()> s_GetEnabled("OrvixEngine.GUI::get_enabled()");
ScriptBinding<void(std::int32_t)> s_SetEnabled("OrvixEngine.GUI::set_enabled(System.Boolean)");
ScriptBinding<void(String*)> s_SetTooltip("OrvixEngine.GUI::Internal_SetTooltip(System.String)");
ScriptBinding<void(Rect*, GUIContent*, void*)>
    s_DoLabel("OrvixEngine.GUI::INTERNAL_CALL_DoLabel(OrvixEngine.Rect&,OrvixEngine.GUIContent,"
              "System.IntPtr)");
ScriptBinding<Material*()> s_GetBlendMaterial("OrvixEngine.GUI::get_blendMaterial()");
ScriptBinding<Material*()> s_GetBlitMaterial("OrvixEngine.GUI::get_blitMaterial()");
ScriptBinding<std::int32_t(Rect*, GUIContent*, void*)>
    s_DoButton("OrvixEngine.GUI::INTERNAL_CALL_DoButton(OrvixEngine.Rect&,OrvixEngine.GUIContent,"
               "System.IntPtr)");
ScriptBinding<std::int32_t(Rect*, std::int32_t, std::int32_t, GUIContent*, void*)> s_DoToggle(
    "OrvixEngine.GUI::INTERNAL_CALL_DoToggle(OrvixEngine.Rect&,System.Int32,System.Boolean,"
    "OrvixEngine.GUIContent,System.IntPtr)");
ScriptBinding<std::int32_t()> s_GetUsePageScrollbars("OrvixEngine.GUI::get_usePageScrollbars()");
ScriptBinding<void()> s_RepaintEditorWindow("OrvixEngine.GUI::InternalRepaintEditorWindow()");
// Style and skin cross here as managed objects, whereas the label, button and toggle bindings take
// the style's m_Ptr as an IntPtr.
ScriptBinding<Rect(std::int32_t, Rect*, System::Object*, GUIContent*, System::Object*,
                   System::Object*)>
    s_DoModalWindow("OrvixEngine.GUI::INTERNAL_CALL_DoModalWindow(System.Int32,OrvixEngine.Rect&,"
                    "OrvixEngine.GUI/WindowFunction,OrvixEngine.GUIContent,OrvixEngine.GUIStyle,"
                    "OrvixEngine.GUISkin)");

ScriptBinding<float()> s_GetPixelsPerPoint("OrvixEngine.GUIUtility::Internal_GetPixelsPerPoint()");
ScriptBinding<std::int32_t(std::int32_t, std::int32_t)>
    s_GetControlID("OrvixEngine.GUIUtility::GetControlID(System.Int32,OrvixEngine.FocusType)");
ScriptBinding<std::int32_t(std::int32_t, std::int32_t, Rect*)> s_GetNextControlID2(
    "OrvixEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(System.Int32,"
    "OrvixEngine.FocusType,OrvixEngine.Rect&)");
ScriptBinding<std::int32_t()> s_GetHotControl("OrvixEngine.GUIUtility::Internal_GetHotControl()");
ScriptBinding<void(std::int32_t)>
    s_SetHotControl("OrvixEngine.GUIUtility::Internal_SetHotControl(System.Int32)");
ScriptBinding<std::int32_t()> s_GetKeyboardControl("OrvixEngine.GUIUtility::get_keyboardControl()");
ScriptBinding<void(std::int32_t)>
    s_SetKeyboardControl("OrvixEngine.GUIUtility::set_keyboardControl(System.Int32)");
ScriptBinding<std::int32_t()> s_GetMouseUsed("OrvixEngine.GUIUtility::get_mouseUsed()");
ScriptBinding<void(std::int32_t)>
    s_SetMouseUsed("OrvixEngine.GUIUtility::set_mouseUsed(System.Boolean)");
ScriptBinding<void(std::int32_t)>
    s_SetTextFieldInput("OrvixEngine.GUIUtility::set_textFieldInput(System.Boolean)");
ScriptBinding<String*()> s_GetCopyBuffer("OrvixEngine.GUIUtility::get_systemCopyBuffer()");
ScriptBinding<void(String*)>
    s_SetCopyBuffer("OrvixEngine.GUIUtility::set_systemCopyBuffer(System.String)");
ScriptBinding<GUISkin*(std::int32_t)>
    s_GetDefaultSkin("OrvixEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
ScriptBinding<void()> s_ExitGUI("OrvixEngine.GUIUtility::Internal_ExitGUI()");
ScriptBinding<std::int32_t()> s_GetGUIDepth("OrvixEngine.GUIUtility::Internal_GetGUIDepth()");

ScriptBinding<void(Rect*, Vector2*, Vector2*, std::int32_t)>
    s_ClipPush("OrvixEngine.GUIClip::INTERNAL_CALL_Push(OrvixEngine.Rect&,OrvixEngine.Vector2&,"
               "OrvixEngine.Vector2&,System.Boolean)");
ScriptBinding<void()> s_ClipPop("OrvixEngine.GUIClip::Pop()");

// Gives every caller a checked event, so they can chain straight into get_type or
// get_mousePosition.
OrvixEngine::Event* CurrentEvent()
{
    return ScriptNullCheck(OrvixEngine::Event::get_current());
}

bool IsRepaint()
{
    return CurrentEvent()->get_type() == OrvixEngine::EventType::Repaint;
}

// Checks the managed style before reading its m_Ptr, so a null style fails here and not inside the
// engine call.
void* StylePtr(OrvixEngine::GUIStyle* style)
{
    return ScriptNullCheck(style)->m_Ptr;
}

// Reads s_Skin directly, without the depth guard that get_skin runs. The short overloads of Label,
// Button, Toggle and ModalWindow take their default style from here, and the full overload they
// forward to runs the guard.
GUISkin* StoredSkin()
{
    return ScriptNullCheck(static_cast<GUISkin*>(OrvixEngine::GUI::s_Skin));
}
} // namespace

namespace OrvixEngine
{
// GUIControlStateCache -------------------------------------------------------

System::Object* GUIControlStateCache::NewWithParameterlessConstructor(ScriptClass* klass)
{
    // The search is limited to instance constructors declared by this very class. A class whose
    // base alone has a parameterless constructor is therefore refused.
    const ScriptMethod* ctor = ScriptClassFindMethod(
        klass, ".ctor", 0, kScriptMethodSearchInstanceOnly | kScriptMethodSearchThisClassOnly);
    if (ctor == nullptr)
        ScriptRaise<System::MissingMethodException>("No parameterless constructor defined");
    // Allocation and construction are separate steps: the object exists first, then the
    // constructor is invoked on it. The argument list is null because the constructor takes no
    // parameters.
    System::Object* created = ScriptObjectNew(klass);
    ctor->invoker(ctor, created, nullptr);
    return created;
}

System::Object* GUIControlStateCache::FindOrCreate(System::Type* t, std::int32_t controlID)
{
    Table* table = s_StateCache;
    ScriptClass* klass = ScriptClassFromSystemType(ScriptNullCheck(t));
    System::Object* found = nullptr;
    // The class must match exactly; a stored object of a derived type does not count. If ID 7
    // holds an A and a control asks for a B, the A is replaced by a new B, so two types asked for
    // in turn under one ID lose their state each time.
    if (table->TryGetValue(controlID, found) && found != nullptr && found->GetClass() == klass)
        return found;
    System::Object* created = NewWithParameterlessConstructor(klass);
    // Stored only after construction has succeeded, so a throwing constructor leaves the old entry
    // in place. set_Item overwrites an existing key, which the type-mismatch case relies on.
    table->set_Item(controlID, created);
    return created;
}

// GUIUtility -----------------------------------------------------------------

void GUIUtility::RequireOnGUI()
{
    // The native depth is above zero only while a GUI pass is open, so zero or less means the
    // caller is outside OnGUI.
    if (s_GetGUIDepth() <= 0)
        ScriptRaise<System::ArgumentException>("GUI functions can only be called from OnGUI");
}

void GUIUtility::BeginGUI(std::int32_t skinMode, std::int32_t instanceID, std::int32_t useGUILayout)
{
    // Must be set before set_skin below, which reads it to pick the default skin.
    s_SkinMode = skinMode;
    // Kept so that EndGUI can select this instance's layout cache again.
    s_OriginalID = instanceID;
    // Null asks for the default skin, so a skin chosen by an earlier callback does not carry over.
    // set_skin is guarded, so the native depth must already be above zero when BeginGUI is called.
    GUI::set_skin(nullptr);
    // The cache is selected before BeginLayout works with it. With useGUILayout at 0 neither call
    // is made and the pass starts without layout set-up.
    if (useGUILayout != 0)
    {
        GUILayoutUtility::SelectCache(instanceID, false);
        GUILayoutUtility::BeginLayout(instanceID);
    }
    // Each pass starts with the changed flag down.
    GUI::set_changed(false);
}

void GUIUtility::EndGUI(std::int32_t layoutType)
{
    // Internal_ExitGUI has to run whether or not the closing work throws; otherwise the native
    // side would never be told that this pass ended.
    try
    {
        // Sizes are worked out only on the Layout event. A layoutType other than 1 or 2, such as
        // 0, computes nothing but still goes through the clean-up below.
        if (ScriptNullCheck(Event::get_current())->get_type() == EventType::Layout)
        {
            if (layoutType == 1)
                GUILayoutUtility::LayoutPass();
            else if (layoutType == 2)
                GUILayoutUtility::FullScreenLayoutPass();
        }
        // A window callback selects its own cache in CallWindowDelegate, so the instance's cache
        // is selected again here.
        GUILayoutUtility::SelectCache(s_OriginalID, false);
        GUIContent::ClearTemporaries();
    }
    catch (...)
    {
        // Leave the pass first, then rethrow the same exception to the caller.
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

bool GUIUtility::EndGUIFromException(System::Exception* exception)
{
    if (exception == nullptr)
        return false;
    // Looks at the exception itself and one level of InnerException. An abort wrapped once is
    // recognised; an abort wrapped twice is not, and the method returns false.
    if (ScriptAs<AbortGUIException>(exception) == nullptr &&
        ScriptAs<AbortGUIException>(exception->get_InnerException()) == nullptr)
        return false;
    // Only a recognised abort closes the pass here, and it does so without the layout pass or
    // cache selection of EndGUI. On false nothing has been closed, so the caller still has the
    // exception and the open pass to deal with.
    Internal_ExitGUI();
    return true;
}

System::Object* GUIUtility::StateObjectFor(System::Type* t, std::int32_t controlID)
{
    return GUIControlStateCache::FindOrCreate(t, controlID);
}

std::int32_t GUIUtility::get_hotControl()
{
    return Internal_GetHotControl();
}
void GUIUtility::set_hotControl(std::int32_t value)
{
    Internal_SetHotControl(value);
}
std::int32_t GUIUtility::get_keyboardControl()
{
    return s_GetKeyboardControl();
}
void GUIUtility::set_keyboardControl(std::int32_t value)
{
    s_SetKeyboardControl(value);
}
bool GUIUtility::get_mouseUsed()
{
    return s_GetMouseUsed() != 0;
}
void GUIUtility::set_mouseUsed(bool value)
{
    s_SetMouseUsed(value ? 1 : 0);
}
void GUIUtility::set_textFieldInput(bool value)
{
    s_SetTextFieldInput(value ? 1 : 0);
}
String* GUIUtility::get_systemCopyBuffer()
{
    return s_GetCopyBuffer();
}
void GUIUtility::set_systemCopyBuffer(String* value)
{
    s_SetCopyBuffer(value);
}

std::int32_t GUIUtility::GetControlID(std::int32_t hint, FocusType focus)
{
    return s_GetControlID(hint, static_cast<std::int32_t>(focus));
}

std::int32_t GUIUtility::GetControlID(FocusType focus)
{
    // Hint 0 gives the control no distinguishing hint, unlike the hashed hints that GUI's own
    // controls pass.
    return GetControlID(0, focus);
}

std::int32_t GUIUtility::GetControlID(std::int32_t hint, FocusType focus, Rect position)
{
    // The overload with a rectangle uses a different engine call from the one without, so the two
    // are not interchangeable.
    return Internal_GetNextControlID2(hint, focus, position);
}

float GUIUtility::Internal_GetPixelsPerPoint()
{
    return s_GetPixelsPerPoint();
}

std::int32_t GUIUtility::Internal_GetNextControlID2(std::int32_t hint, FocusType focus,
                                                    Rect position)
{
    // The address is that of the by-value parameter, so the caller's rectangle cannot be altered
    // through it.
    return s_GetNextControlID2(hint, static_cast<std::int32_t>(focus), &position);
}

std::int32_t GUIUtility::Internal_GetHotControl()
{
    return s_GetHotControl();
}
void GUIUtility::Internal_SetHotControl(std::int32_t value)
{
    s_SetHotControl(value);
}
GUISkin* GUIUtility::Internal_GetDefaultSkin(std::int32_t skinMode)
{
    return s_GetDefaultSkin(skinMode);
}
void GUIUtility::Internal_ExitGUI()
{
    s_ExitGUI();
}
std::int32_t GUIUtility::Internal_GetGUIDepth()
{
    return s_GetGUIDepth();
}

// GUIClip --------------------------------------------------------------------

void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    // All three pointers refer to this method's own copies and are valid only for the duration of
    // the call. Each Push needs one matching Pop.
    s_ClipPush(&screenRect, &scrollOffset, &renderOffset, resetOffset ? 1 : 0);
}

void GUIClip::Pop()
{
    s_ClipPop();
}

// GUI ------------------------------------------------------------------------

void GUI::StaticCtor()
{
    scrollStepSize = 10.0f;
    // Starts at -1 rather than 0, the value that DoRepeatButton uses to clear the hot control.
    hotTextField = -1;
    // The hints are hashes of fixed strings, one per kind of control, computed once. They are not
    // control IDs: each is passed to GetControlID, which returns the ID to use.
    boxHint = ORVIX_STR("Orvix GUI box")->GetHashCode_Impl();
    repeatButtonHint = ORVIX_STR("Orvix GUI repeat button")->GetHashCode_Impl();
    toggleHint = ORVIX_STR("Orvix GUI toggle")->GetHashCode_Impl();
    buttonGridHint = ORVIX_STR("Orvix GUI button grid")->GetHashCode_Impl();
    sliderHint = ORVIX_STR("Orvix GUI slider")->GetHashCode_Impl();
    groupHint = ORVIX_STR("Orvix GUI group")->GetHashCode_Impl();
    scrollViewHint = ORVIX_STR("Orvix GUI scroll view")->GetHashCode_Impl();
    scrollViewStates = ScriptNew<GUILayoutStack>();
    nextScrollStepTime = System::DateTime::get_Now();
}

GUISkin* GUI::get_skin()
{
    GUIUtility::RequireOnGUI();
    // Returns what is stored, with no fallback. Null is possible when set_skin found no default
    // skin.
    return s_Skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::RequireOnGUI();
    // The engine's own object test is used instead of a pointer comparison, because a destroyed
    // skin can still be a non-null pointer.
    if (!OrvixEngine::Object::op_Implicit(value))
        value = GUIUtility::Internal_GetDefaultSkin(GUIUtility::s_SkinMode);
    // Stored even when null, so the previous skin never lingers after a failed fallback.
    s_Skin = value;
    // Without built-in resources (a bare engine) there is no default skin.
    if (value != nullptr)
        value->MakeCurrent();
}

Color GUI::get_color()
{
    Color color{};
    s_GetColor(&color);
    return color;
}

void GUI::set_color(Color value)
{
    s_SetColor(&value);
}
bool GUI::get_changed()
{
    return s_GetChanged() != 0;
}
void GUI::set_changed(bool value)
{
    s_SetChanged(value ? 1 : 0);
}
bool GUI::get_enabled()
{
    return s_GetEnabled() != 0;
}
void GUI::set_enabled(bool value)
{
    s_SetEnabled(value ? 1 : 0);
}
void GUI::set_tooltip(String* value)
{
    s_SetTooltip(value);
}
Material* GUI::get_blendMaterial()
{
    return s_GetBlendMaterial();
}
Material* GUI::get_blitMaterial()
{
    return s_GetBlitMaterial();
}
bool GUI::get_usePageScrollbars()
{
    return s_GetUsePageScrollbars() != 0;
}
void GUI::InternalRepaintEditorWindow()
{
    s_RepaintEditorWindow();
}

void GUI::Label(Rect position, String* text)
{
    Label(position, GUIContent::Temp(text), StoredSkin()->get_label());
}

void GUI::Label(Rect position, String* text, GUIStyle* style)
{
    Label(position, GUIContent::Temp(text), style);
}

void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    // The guard comes before StylePtr, so a call outside OnGUI raises ArgumentException even when
    // the style is null as well.
    GUIUtility::RequireOnGUI();
    s_DoLabel(&position, content, StylePtr(style));
}

void GUI::Box(Rect position, String* text, GUIStyle* style)
{
    Box(position, GUIContent::Temp(text), style);
}

void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    // The ID is requested on every event although only Repaint uses it. Asking for it only when
    // drawing would make the number of ID requests differ from one event to the next.
    const std::int32_t id = GUIUtility::GetControlID(boxHint, FocusType::Passive);
    // The style is checked only when it is drawn, so a null style goes unnoticed until a Repaint
    // event.
    if (IsRepaint())
        ScriptNullCheck(style)->Draw(position, content, id);
}

bool GUI::Button(Rect position, String* text)
{
    return Button(position, GUIContent::Temp(text), StoredSkin()->get_button());
}

bool GUI::Button(Rect position, GUIContent* content)
{
    return Button(position, content, StoredSkin()->get_button());
}

bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    // There is no event test on this side: the engine call is made on every event, and any
    // non-zero answer counts as a click.
    return s_DoButton(&position, content, StylePtr(style)) != 0;
}

bool GUI::Toggle(Rect position, bool value, String* text)
{
    return Toggle(position, value, GUIContent::Temp(text), StoredSkin()->get_toggle());
}

bool GUI::Toggle(Rect position, bool value, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    // Unlike Button, the ID is requested here and handed to the engine call, with the rectangle
    // taking part in the request.
    const std::int32_t id = GUIUtility::GetControlID(toggleHint, FocusType::None, position);
    // Nothing is remembered here. The caller passes its current value in and must store the
    // returned one to keep the toggle's state.
    return s_DoToggle(&position, id, value ? 1 : 0, content, StylePtr(style)) != 0;
}

void GUI::DrawTexture(Rect position, Texture* image)
{
    DrawTexture(position, image, ScaleMode::StretchToFill);
}

void GUI::DrawTexture(Rect position, Texture* image, ScaleMode scaleMode)
{
    DrawTexture(position, image, scaleMode, true);
}

void GUI::DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend)
{
    // An aspect of 0 tells the full overload to take the aspect from the texture.
    DrawTexture(position, image, scaleMode, alphaBlend, 0.0f);
}

void GUI::DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend,
                      float imageAspect)
{
    GUIUtility::RequireOnGUI();
    // Drawing happens on Repaint alone. Returning this early also limits the warning below to one
    // per repaint instead of one per event.
    if (!IsRepaint())
        return;
    if (OrvixEngine::Object::op_Equality(image, nullptr))
    {
        Debug::LogWarning(ORVIX_STR("GUI.DrawTexture was given no texture"));
        return;
    }
    // Exactly 0 means that no aspect was given. A 200 by 100 texture yields 2.0; the casts matter,
    // because a 100 by 200 texture would give 0 in integer division instead of 0.5.
    if (imageAspect == 0.0f)
        imageAspect =
            static_cast<float>(image->get_width()) / static_cast<float>(image->get_height());
    // Blending is chosen purely by material: everything after this line is the same for both.
    Material* material = alphaBlend ? get_blendMaterial() : get_blitMaterial();
    const float rectAspect = position.width / position.height;
    InternalDrawTextureArguments arguments{};
    arguments.texture = image;
    arguments.mat = material;
    // The texture is tinted with the GUI colour in force at the time of this call.
    arguments.color = Color32::FromColor(get_color());
    switch (scaleMode)
    {
    case ScaleMode::StretchToFill:
        arguments.screenRect = position;
        arguments.sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
        break;
    case ScaleMode::ScaleAndCrop:
        arguments.screenRect = position;
        // The image is narrower than the rectangle: keep its full width and cut top and bottom
        // equally. With image aspect 1 and a 200 by 100 rectangle, r is 0.5 and the source is {0,
        // 0.25, 1, 0.5}, the middle half of the height.
        if (imageAspect < rectAspect)
        {
            const float r = imageAspect / rectAspect;
            arguments.sourceRect = Rect{0.0f, (1.0f - r) * 0.5f, 1.0f, r};
        }
        else
        {
            // The image is at least as wide in proportion: keep its full height and cut the sides.
            // With image aspect 2 and a square rectangle, r is 0.5 and the source is {0.25, 0,
            // 0.5, 1}. Equal aspects give r = 1 and cut nothing.
            const float r = rectAspect / imageAspect;
            arguments.sourceRect = Rect{0.5f - r * 0.5f, 0.0f, r, 1.0f};
        }
        break;
    case ScaleMode::ScaleToFit:
        arguments.sourceRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
        // The whole image is shown and the target shrinks instead. With image aspect 1 and a 200
        // by 100 rectangle at the origin, r is 0.5, so the target starts at x = 50 and is 100
        // wide, leaving 50 free on each side.
        if (imageAspect < rectAspect)
        {
            const float r = imageAspect / rectAspect;
            arguments.screenRect = Rect{position.x + (1.0f - r) * position.width * 0.5f, position.y,
                                        r * position.width, position.height};
        }
        else
        {
            // Here the height shrinks. With image aspect 2 and a 100 by 100 rectangle at the
            // origin, r is 0.5, so the target starts at y = 25 and is 50 high.
            const float r = rectAspect / imageAspect;
            arguments.screenRect =
                Rect{position.x, position.y + (1.0f - r) * position.height * 0.5f, position.width,
                     r * position.height};
        }
        break;
    // A value outside the enum draws nothing, since no rectangles have been set for it.
    default:
        return;
    }
    Graphics::DrawTexture(arguments);
}

// Returns true on each Repaint while the button is held with the pointer inside, and once more on
// a release inside. The hot control carries the held state from one event to the next, so nothing
// is stored on this side.
bool GUI::DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focusType)
{
    GUIUtility::RequireOnGUI();
    const std::int32_t id = GUIUtility::GetControlID(repeatButtonHint, focusType, position);
    Event* event = CurrentEvent();
    // The type is asked for with this control's ID, not read with get_type, so the answer can take
    // the hot control into account.
    switch (event->GetTypeForControl(id))
    {
    case EventType::MouseDown:
        // A press inside claims the hot control and uses up the event, but still returns false;
        // the first true comes with the next Repaint.
        if (position.Contains(event->get_mousePosition()))
        {
            GUIUtility::set_hotControl(id);
            event->Use();
        }
        return false;
    case EventType::MouseUp:
        // Only the control that took the press reacts to the release. It gives up the hot control
        // even when the pointer has moved away, and then the result is false.
        if (GUIUtility::get_hotControl() == id)
        {
            GUIUtility::set_hotControl(0);
            event->Use();
            return position.Contains(event->get_mousePosition());
        }
        return false;
    case EventType::Repaint:
        ScriptNullCheck(style)->Draw(position, content, id);
        // Moving off the button while holding pauses the repeat, and moving back resumes it,
        // because the hot control is kept until the mouse is released.
        return GUIUtility::get_hotControl() == id && position.Contains(event->get_mousePosition());
    default:
        return false;
    }
}

void GUI::BeginGroup(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    const std::int32_t id = GUIUtility::GetControlID(groupHint, FocusType::Passive);
    // Both tests compare against the shared "none" instances by pointer, so an empty content built
    // separately still counts as something to draw. Only when both are none is the group purely a
    // clip area that leaves the mouse-used flag alone.
    if (content != GUIContent::none || style != GUIStyle::get_none())
    {
        // On Repaint the background is drawn. On other events a pointer inside the group marks the
        // mouse as used, whatever the event type.
        if (IsRepaint())
            ScriptNullCheck(style)->Draw(position, content, id);
        else if (position.Contains(CurrentEvent()->get_mousePosition()))
            GUIUtility::set_mouseUsed(true);
    }
    // Pushed on every event and on both paths above, so that EndGroup can pop unconditionally.
    GUIClip::Push(position, Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f}, false);
}

void GUI::EndGroup()
{
    GUIUtility::RequireOnGUI();
    GUIClip::Pop();
}

Rect GUI::ModalWindow(std::int32_t id, Rect clientRect, WindowFunction* func, String* text)
{
    return ModalWindow(id, clientRect, func, text, StoredSkin()->get_window());
}

Rect GUI::ModalWindow(std::int32_t id, Rect clientRect, WindowFunction* func, String* text,
                      GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    // The currently stored skin travels with the call, and the rectangle that the engine returns
    // is passed back for the caller to keep.
    return s_DoModalWindow(id, &clientRect, func, GUIContent::Temp(text), style, s_Skin);
}

void GUI::CallWindowDelegate(WindowFunction* func, std::int32_t id, GUISkin* windowSkin,
                             std::int32_t forceRect, float width, float height, GUIStyle* style)
{
    // The window's own cache is selected first, so that the layout calls below and those made by
    // the callback work on this window's entries.
    GUILayoutUtility::SelectCache(id, true);
    // Remembered because the window may use another skin; it is put back at the end.
    GUISkin* saved = get_skin();
    if (CurrentEvent()->get_type() == EventType::Layout)
    {
        // Options stay null unless a size is forced, in which case they hold exactly the given
        // width and height.
        ScriptArray<LayoutOption*>* options = nullptr;
        if (forceRect != 0)
        {
            options = ScriptArrayNew<LayoutOption*>(2);
            options->AtUnchecked(0) = GUILayout::Width(width);
            options->AtUnchecked(1) = GUILayout::Height(height);
        }
        GUILayoutUtility::BeginWindowLayout(id, style, options);
    }
    // Installed before the callback so that its default styles come from the window's skin. A null
    // windowSkin selects the default skin.
    set_skin(windowSkin);
    // Runs on every event, so a Layout event and the events after it go through the same callback.
    ScriptNullCheck(func)->Invoke(id);
    // The type is read afresh, as the callback may have used the event. The layout pass must
    // follow the callback, which is what adds the entries to be measured.
    if (CurrentEvent()->get_type() == EventType::Layout)
        GUILayoutUtility::LayoutPass();
    // Goes through set_skin so that the restored skin is also made current again, not merely
    // stored. An exception from the callback skips this line; the next BeginGUI installs the
    // default skin in any case.
    set_skin(saved);
}
} // namespace OrvixEngine

namespace
{
constexpr const char* kImage = "OrvixEngine.dll";
ORVIX_SCRIPT_CLASS(OrvixEngine::FocusType, kImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(None, Keyboard, Passive);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ScaleMode, kImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(StretchToFill, ScaleAndCrop, ScaleToFit);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::AbortGUIException, kImage, "OrvixEngine")
{
    // The managed parent must match the C++ base, so that scripts can throw and catch this type as
    // an ordinary exception.
    builder.Parent<System::Exception>();
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIControlStateCache, kImage, "OrvixEngine")
{
    // Registers the constructor that creates the table; FindOrCreate uses the table without a null
    // check and depends on it.
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_StateCache);
    ORVIX_METHODS(FindOrCreate);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIUtility, kImage, "OrvixEngine")
{
    // These two are plain statics and the class registers no static constructor, so they start at
    // zero and BeginGUI fills them in.
    ORVIX_STATIC_FIELDS(s_SkinMode, s_OriginalID);
    ORVIX_METHODS(RequireOnGUI, BeginGUI, EndGUI, EndGUIFromException, StateObjectFor,
                  get_hotControl, set_hotControl, get_keyboardControl, set_keyboardControl,
                  get_mouseUsed, set_mouseUsed, set_textFieldInput, get_systemCopyBuffer,
                  set_systemCopyBuffer, Internal_GetPixelsPerPoint, Internal_GetNextControlID2,
                  Internal_GetHotControl, Internal_SetHotControl, Internal_GetDefaultSkin,
                  Internal_ExitGUI, Internal_GetGUIDepth);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIClip, kImage, "OrvixEngine")
{
    ORVIX_METHODS(Push, Pop);
}
// A nested type needs its name given explicitly. "GUI/WindowFunction" is also how the modal window
// binding spells it in its signature.
ORVIX_SCRIPT_CLASS_NAMED(OrvixEngine::GUI::WindowFunction, kImage, "OrvixEngine",
                         "GUI/WindowFunction")
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUI, kImage, "OrvixEngine")
{
    // The hints, the scroll view stack and the other starting values come from this constructor,
    // so a control's hint is valid only once it has run.
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(scrollStepSize, scrollControlID, hotTextField, boxHint, repeatButtonHint,
                        toggleHint, buttonGridHint, sliderHint, groupHint, scrollViewHint, s_Skin,
                        scrollViewStates, nextScrollStepTime, scrollTroughSide);
    // Methods are listed by bare name, which cannot tell overloads apart; overloaded controls such
    // as Label, Button and Toggle are not in this list.
    ORVIX_METHODS(get_skin, set_skin, get_color, set_color, get_changed, set_changed, get_enabled,
                  set_enabled, set_tooltip, get_blendMaterial, get_blitMaterial,
                  get_usePageScrollbars, InternalRepaintEditorWindow, EndGroup, CallWindowDelegate);
}
} // namespace
