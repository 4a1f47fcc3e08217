// The fixture of the managed GUI tests: the engine's bindings registered
// once, a GUI state for the event bodies, and a log that keeps what scripts
// report (message, stack text, type) while the console stays quiet.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

class ScriptLog
{
public:
    struct Entry
    {
        std::string message;
        std::string stackTrace;
        LogType type;
    };

    ScriptLog()
    {
        s_Entries.clear();
        SetLogTypeCallback(&Collect, true);
        SetConsolePrintHook(&Quiet);
    }
    ~ScriptLog()
    {
        SetLogTypeCallback(nullptr, false);
        SetConsolePrintHook(nullptr);
    }
    ScriptLog(const ScriptLog&) = delete;
    ScriptLog& operator=(const ScriptLog&) = delete;

    const std::vector<Entry>& Entries() const { return s_Entries; }

private:
    static void Collect(const char* message, const char* stackTrace, LogType type)
    {
        s_Entries.push_back({message, stackTrace != nullptr ? stackTrace : "", type});
    }
    static bool Quiet(int, const char*, va_list) { return false; }

    static inline std::vector<Entry> s_Entries;
};

class ManagedGUITest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        CreateGUIState();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        GetInputEventQueue().Clear();
        DestroyGUIState();
    }
};
