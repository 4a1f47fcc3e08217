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

constexpr const char* kDoLabel = "OrvixEngine.GUI::INTERNAL_CALL_DoLabel(OrvixEngine.Rect&,"
                                 "OrvixEngine.GUIContent,System.IntPtr)";
constexpr const char* kStyleDraw =
    "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvixEngine.Rect&,"
    "OrvixEngine.GUIContent,System.Int32,System.Boolean)";
using LabelBody = void (*)(Rect*, GUIContent*, void*);
using StyleDrawBody = void (*)(void*, Rect*, GUIContent*, std::int32_t, std::int32_t);
LabelBody s_Label = nullptr;
StyleDrawBody s_StyleDraw = nullptr;
std::vector<DrawnControl> s_Drawn;

bool InRepaint()
{
    const InputEventRecord* event = GetGUIState().currentEvent;
    return event != nullptr && event->type == kEventRepaint;
}

std::string TextOf(GUIContent* content)
{
    return content != nullptr && content->m_Text != nullptr ? ScriptStringToUTF8(content->m_Text)
                                                            : std::string();
}

void RecordLabel(Rect* rect, GUIContent* content, void* style)
{
    if (InRepaint())
        s_Drawn.push_back({true, *rect, TextOf(content)});
    s_Label(rect, content, style);
}

void RecordStyleDraw(void* style, Rect* rect, GUIContent* content, std::int32_t controlID,
                     std::int32_t on)
{
    if (InRepaint())
        s_Drawn.push_back({false, *rect, TextOf(content)});
    s_StyleDraw(style, rect, content, controlID, on);
}

// In front of the registered bodies, before any binding resolves them: a
// resolved binding keeps its body for the process.
void InstallDrawRecorders()
{
    if (s_Label == nullptr)
    {
        s_Label = reinterpret_cast<LabelBody>(const_cast<void*>(ScriptResolveBinding(kDoLabel)));
        s_StyleDraw =
            reinterpret_cast<StyleDrawBody>(const_cast<void*>(ScriptResolveBinding(kStyleDraw)));
    }
    AddInternalCall(kDoLabel, reinterpret_cast<const void*>(&RecordLabel));
    AddInternalCall(kStyleDraw, reinterpret_cast<const void*>(&RecordStyleDraw));
    s_Drawn.clear();
}
} // namespace

void GuiScriptTest::SetUp()
{
    // Textures and materials need a device; this one draws nothing. It stays
    // for the process: the GUI's drawing resources, made by the first
    // repaint that draws, live until the engine stops.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    // The default skin is a built-in resource made in code; its table needs
    // the persistent manager.
    CreateFileSystem();
    AsyncReadManagerCreate();
    CreatePersistentManager();
    CreateBuiltinResources();
    InitializeBuiltinResources();
    IMGUIModule::Create();
    GetInputEventQueue().Clear();
    m_Input = SharedInputManager();
    m_Input->ResetInputState();
    InstallDrawRecorders();
    GameScriptTest::SetUp();
}

void GuiScriptTest::TearDown()
{
    GameScriptTest::TearDown();
    m_Input->ResetInputState();
    GetInputEventQueue().Clear();
    IMGUIModule::Destroy();
    GetBuiltinResources().UnloadAllResources();
    DestroyBuiltinResources();
    DestroyPersistentManager();
    DestroyFileSystem();
}

int GuiScriptTest::Dispatch(int type, float x, float y)
{
    InputEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.button = 0;
    event.clickCount = 1;
    GetGUIDispatcherPtr()->DispatchEvent(event, true);
    return static_cast<int>(event.type);
}

void GuiScriptTest::Click(float x, float y)
{
    Dispatch(kEventMouseDown, x, y);
    Dispatch(kEventMouseUp, x, y);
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
    m_Input->ResetInputState();
    m_Input->SetKeyState(code, true);
}
} // namespace KelvandorTests
