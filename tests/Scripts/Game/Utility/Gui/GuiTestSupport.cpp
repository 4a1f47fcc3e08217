/*
 * Dispatches synthetic mouse and key events through the GUI and keeps a list of what repaints
 * draw. Recorders are registered under the binding names for labels, buttons and styles; during a
 * repaint they note a rectangle and text, then pass the call to the body looked up before them.
 * Installing sets up the device, the built-in resources, the module and the recorders in that
 * order; removal takes down the module and resources but leaves device and recorders registered.
 * The fixture wraps this in the file system and persistent manager, which must outlive the module.
 */
#include "GuiTestSupport.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Support/RecordingGfxDevice.h"

namespace KelvandorTests
{
namespace
{
using OrvixEngine::GUIContent;
using OrvixEngine::Rect;

// These strings are lookup keys, so they have to match the registered binding signatures exactly.
constexpr const char* kDoLabel = "OrvixEngine.GUI::INTERNAL_CALL_DoLabel(OrvixEngine.Rect&,"
                                 "OrvixEngine.GUIContent,System.IntPtr)";
constexpr const char* kStyleDraw =
    "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvixEngine.Rect&,"
    "OrvixEngine.GUIContent,System.Int32,System.Boolean)";
constexpr const char* kDoButton = "OrvixEngine.GUI::INTERNAL_CALL_DoButton(OrvixEngine.Rect&,"
                                  "OrvixEngine.GUIContent,System.IntPtr)";
constexpr const char* kStyleDrawState =
    "OrvixEngine.GUIStyle::Internal_Draw(OrvixEngine.GUIContent,"
    "OrvixEngine.Internal_DrawArguments&)";
// The arguments GUIStyle.Draw passes its binding, in the binding's layout.
struct StyleDrawArguments
{
    void* target;
    // The only field the recorder reads; the pointer before it must stay for the offset to match
    // the binding's layout.
    Rect position;
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
};
using LabelBody = void (*)(Rect*, GUIContent*, void*);
using StyleDrawBody = void (*)(void*, Rect*, GUIContent*, std::int32_t, std::int32_t);
using ButtonBody = std::int32_t (*)(Rect*, GUIContent*, void*);
using StyleDrawStateBody = void (*)(GUIContent*, StyleDrawArguments*);
// The four bodies are looked up together, so a null s_Label means that none has been looked up
// yet.
LabelBody s_Label = nullptr;
StyleDrawBody s_StyleDraw = nullptr;
ButtonBody s_Button = nullptr;
StyleDrawStateBody s_StyleDrawState = nullptr;
bool s_RecordButtons = false;
// One list for the whole process: it grows with each recorded repaint until a clear or the next
// install.
std::vector<DrawnControl> s_Drawn;

bool InRepaint()
{
    // OnGUI also runs for layout and input events; without this test a control would be listed
    // once for each of those passes too.
    const InputEventRecord* event = GetGUIState().currentEvent;
    return event != nullptr && event->type == kEventRepaint;
}

std::string TextOf(GUIContent* content)
{
    // A control without content or text is recorded with an empty string rather than left out.
    return content != nullptr && content->m_Text != nullptr ? ScriptStringToUTF8(content->m_Text)
                                                            : std::string();
}

void RecordLabel(Rect* rect, GUIContent* content, void* style)
{
    if (InRepaint())
    {
        // Read at the time of the call, because a script may change GUI.color between two labels;
        // alpha is not kept.
        const ColorRGBAf& colour = GetGUIState().color;
        s_Drawn.push_back({true, *rect, TextOf(content), {colour.r, colour.g, colour.b}});
    }
    s_Label(rect, content, style);
}

void RecordStyleDraw(void* style, Rect* rect, GUIContent* content, std::int32_t controlID,
                     std::int32_t on)
{
    // No colour is passed, so the entry keeps the default white whatever GUI.color is.
    if (InRepaint())
        s_Drawn.push_back({false, *rect, TextOf(content)});
    s_StyleDraw(style, rect, content, controlID, on);
}

std::int32_t RecordButton(Rect* rect, GUIContent* content, void* style)
{
    if (s_RecordButtons && InRepaint())
        s_Drawn.push_back({false, *rect, TextOf(content)});
    // The real body's result goes back to the script, which learns of a click from it.
    return s_Button(rect, content, style);
}

void RecordStyleDrawState(GUIContent* content, StyleDrawArguments* arguments)
{
    // The rectangle arrives inside the argument block here, not as a parameter of its own.
    if (s_RecordButtons && InRepaint())
        s_Drawn.push_back({false, arguments->position, TextOf(content)});
    s_StyleDrawState(content, arguments);
}

// In front of the registered bodies, before any binding resolves them: a
// resolved binding keeps its body for the process.
void InstallDrawRecorders()
{
    // The lookup runs once, before the recorders are registered. On a later install the names
    // would resolve to the recorders themselves, and each would then call itself without end.
    if (s_Label == nullptr)
    {
        s_Label = reinterpret_cast<LabelBody>(const_cast<void*>(ScriptResolveBinding(kDoLabel)));
        s_StyleDraw =
            reinterpret_cast<StyleDrawBody>(const_cast<void*>(ScriptResolveBinding(kStyleDraw)));
        s_Button = reinterpret_cast<ButtonBody>(const_cast<void*>(ScriptResolveBinding(kDoButton)));
        s_StyleDrawState = reinterpret_cast<StyleDrawStateBody>(
            const_cast<void*>(ScriptResolveBinding(kStyleDrawState)));
    }
    AddInternalCall(kDoLabel, reinterpret_cast<const void*>(&RecordLabel));
    AddInternalCall(kStyleDraw, reinterpret_cast<const void*>(&RecordStyleDraw));
    AddInternalCall(kDoButton, reinterpret_cast<const void*>(&RecordButton));
    AddInternalCall(kStyleDrawState, reinterpret_cast<const void*>(&RecordStyleDrawState));
    s_Drawn.clear();
}
} // namespace

void InstallGuiModule(bool recordButtonsAndCells)
{
    s_RecordButtons = recordButtonsAndCells;
    // Textures and materials need a device; this one draws nothing. It stays
    // for the process: the GUI's drawing resources, made by the first
    // repaint that draws, live until the engine stops.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    // The default skin is a built-in resource made in code; its table needs
    // the persistent manager.
    CreateBuiltinResources();
    InitializeBuiltinResources();
    IMGUIModule::Create();
    // Events left in the queue by an earlier test must not reach this one's behaviours.
    GetInputEventQueue().Clear();
    InstallDrawRecorders();
}

void RemoveGuiModule()
{
    s_RecordButtons = false;
    GetInputEventQueue().Clear();
    // The module goes before the built-in resources, since its default skin comes from them.
    IMGUIModule::Destroy();
    GetBuiltinResources().UnloadAllResources();
    DestroyBuiltinResources();
}

int DispatchGuiEvent(int type, float x, float y)
{
    InputEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.button = 0;
    event.clickCount = 1;
    GetGUIDispatcherPtr()->DispatchEvent(event, true);
    // Read after the dispatch: a control that uses the event changes its type, so the caller can
    // tell a used event from an ignored one.
    return static_cast<int>(event.type);
}

int DispatchGuiKey(int keyCode, char16_t character)
{
    InputEventRecord event;
    event.type = kEventKeyDown;
    event.keyCode = static_cast<std::uint16_t>(keyCode);
    event.character = static_cast<std::uint16_t>(character);
    GetGUIDispatcherPtr()->DispatchEvent(event, true);
    return static_cast<int>(event.type);
}

void ClickGui(float x, float y)
{
    // Each dispatch has its own layout pass, so what the press opens is already laid out when the
    // release arrives.
    DispatchGuiEvent(kEventMouseDown, x, y);
    DispatchGuiEvent(kEventMouseUp, x, y);
}

const std::vector<DrawnControl>& DrawnControls()
{
    // This is the live list, not a copy: a later repaint can invalidate iterators and references
    // into it.
    return s_Drawn;
}

void ClearDrawnControls()
{
    s_Drawn.clear();
}

void GuiScriptTest::SetUp()
{
    CreateFileSystem();
    AsyncReadManagerCreate();
    CreatePersistentManager();
    // Comes before the base class's SetUp so that the recorders are registered ahead of scripts
    // resolving these bindings.
    InstallGuiModule();
    m_Input = SharedInputManager();
    m_Input->ResetInputState();
    GameScriptTest::SetUp();
}

void GuiScriptTest::TearDown()
{
    // The base fixture is torn down while the GUI module and the managers still exist; the rest
    // follows in reverse order of SetUp.
    GameScriptTest::TearDown();
    m_Input->ResetInputState();
    RemoveGuiModule();
    DestroyPersistentManager();
    DestroyFileSystem();
}

int GuiScriptTest::Dispatch(int type, float x, float y)
{
    return DispatchGuiEvent(type, x, y);
}

void GuiScriptTest::Click(float x, float y)
{
    ClickGui(x, y);
}

const std::vector<DrawnControl>& GuiScriptTest::Drawn()
{
    return s_Drawn;
}

void GuiScriptTest::ClearDrawn()
{
    s_Drawn.clear();
}

void GuiScriptTest::PressKey(int code)
{
    // Resetting first lets go of every other key, so after two calls only the second key is held.
    m_Input->ResetInputState();
    m_Input->SetKeyState(code, true);
}
} // namespace KelvandorTests
