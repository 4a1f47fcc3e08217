/*
 * Starts the engine parts that script GUI code needs one after another, then puts script
 * behaviours on top of them. StartScriptedGUIForBench gives up with null at the first checked step
 * that fails, so a device in hand means the runtime and both managers exist.
 * AddGUIBehaviourForBench builds on that state: it makes a component from a script class, so it
 * has to be called after a successful start.
 */
#include "bench/Support/ScriptedGUIBench.h"

#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/SizedScreen.h"

#include <cstdio>
#include <memory>
#include <string>

GfxDeviceGLES* StartScriptedGUIForBench(int width, int height, const char* bench)
{
    GfxDeviceGLES* device = StartMesaSceneForBench(width, height);
    if (device == nullptr)
        return nullptr;
    // Set before the runtime starts, because InitializeScriptingRuntime takes no registration
    // function as an argument.
    SetScriptBindingRegistration(&RegisterScriptBindings);
    if (!InitializeScriptingRuntime("", "", 0, nullptr))
    {
        std::fprintf(stderr, "%s: the script runtime did not start\n", bench);
        return nullptr;
    }
    auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
        MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return nullptr;
    // Both names must be in the list before OnAfterLoad below, which is given no names of its own.
    manager->GetAssemblyNames().push_back("OrvixEngine.dll");
    manager->GetAssemblyNames().push_back("Bench.dll");
    // The manager goes into its slot before OnAfterLoad, so a lookup through the global table
    // during that call finds it.
    SetGlobalManager(kManagerMonoManager, manager);
    manager->OnAfterLoad(kAfterLoadDefault);
    auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
        TimeManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    if (time == nullptr)
        return nullptr;
    SetGlobalManager(kManagerTimeManager, time);
    time->Reset();
    time->ResetTime(true);
    InitScreenManager(std::make_unique<SizedScreen>(width, height));
    TextRenderingModule::Create();
    IMGUIModule::Create();
    return device;
}

MonoBehaviour* AddGUIBehaviourForBench(ScriptingClassPtr klass, const char* bench)
{
    Orvix::GameObject* gameObject = CreateGameObjectWithComponents("GUI", {"Transform"});
    if (gameObject == nullptr)
        return nullptr;
    std::string error;
    auto* behaviour = dynamic_cast<MonoBehaviour*>(
        AttachNewComponentOfScriptClass(*gameObject, MonoBehaviour::kClassID, klass, &error));
    // A component without a script instance counts as a failure too, since there would be no
    // script object to run OnGUI on.
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", bench, error.c_str());
        return nullptr;
    }
    behaviour->SetUseGUILayout(false);
    return behaviour;
}
