#include "GuiTestSupport.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Support/RecordingGfxDevice.h"

namespace KelvandorTests
{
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

void GuiScriptTest::PressKey(int code)
{
    m_Input->ResetInputState();
    m_Input->SetKeyState(code, true);
}
} // namespace KelvandorTests
