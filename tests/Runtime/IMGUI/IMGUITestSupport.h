// The fixture of the immediate-mode GUI tests: the GUI module made for each
// test on the script component tests' engine, behaviours of the GUI test
// class with an OnGUI body per behaviour, and a log those bodies write.
#pragma once

#include "IMGUITestClasses.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class IMGUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IMGUIModule::Create();
        GetInputEventQueue().Clear();
        ClearOnGUIBodies();
        m_Log.clear();
    }
    void TearDown() override
    {
        ResetBehaviourTestWorld();
        ClearOnGUIBodies();
        GetInputEventQueue().Clear();
        IMGUIModule::Destroy();
    }

    // A behaviour whose OnGUI logs "<name> <event type> <layout type>" and
    // then runs the body.
    MonoBehaviour* AddGUIBehaviour(const char* name, std::function<void()> body = {},
                                   bool useGUILayout = true)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject(name, true);
        MonoBehaviour* behaviour = AddTestScript(
            *gameObject, FindScriptingClass("BehaviourTests.dll", "IMGUITests", "GUIBehaviour"));
        EXPECT_NE(nullptr, behaviour);
        if (behaviour == nullptr)
            return nullptr;
        behaviour->SetUseGUILayout(useGUILayout);
        const std::string label = name;
        SetOnGUI(behaviour->GetInstanceID(),
                 [this, label, body, useGUILayout]
                 {
                     m_Log.push_back(label + " " + std::to_string(CurrentType()) + " " +
                                     std::to_string(useGUILayout ? 1 : 0));
                     if (body)
                         body();
                 });
        return behaviour;
    }

    static InputEventRecord MakeEvent(int type, float x = 0.0f, float y = 0.0f)
    {
        InputEventRecord event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        return event;
    }
    static InputEventRecord KeyDown(std::uint16_t character, int modifiers = 0)
    {
        InputEventRecord event = MakeEvent(kEventKeyDown);
        event.character = character;
        event.modifiers = modifiers;
        return event;
    }
    static int CurrentType() { return static_cast<int>(GetGUIState().currentEvent->type); }
    static void UseEvent() { GetGUIState().currentEvent->type = kEventUsed; }
    static GUIDispatcher& Dispatcher() { return *GetGUIDispatcherPtr(); }
    // Dispatches a copy; returns its final type.
    static int Dispatch(const InputEventRecord& event, bool realInput = true)
    {
        InputEventRecord copy = event;
        Dispatcher().DispatchEvent(copy, realInput);
        return static_cast<int>(copy.type);
    }

    std::vector<std::string> m_Log;
};
