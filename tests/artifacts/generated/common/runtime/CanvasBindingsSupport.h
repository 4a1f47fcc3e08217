// The canvas binding tests: one process-wide engine with the script runtime,
// the engine classes (the canvas classes bring their manager), a 64 x 64
// screen and the job workers; bodies resolved by their registered names and
// called with managed wrappers, the way the managed canvas API calls them.
#pragma once

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline constexpr int kCanvasBindingScreen = 64;

// "OnRectTransformDimensionsChange" deliveries to canvas groups since start.
int CanvasGroupDimensionsChangeCount();

template <class F> F CanvasBody(const char* name)
{
    void* body = const_cast<void*>(ResolveInternalCall(name));
    EXPECT_NE(body, nullptr) << name;
    return reinterpret_cast<F>(body);
}

// Runs the call; the full name of the managed exception it raised, "" when none.
template <class F> std::string RaisedBy(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        return exception.what();
    }
    return "";
}

// Destroys the game objects (and the assets) a test made, after it. The
// helpers are public: table rows of a test reach them through the fixture.
class CanvasBindingTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        }
    }

    template <class T> T& Keep(T& object)
    {
        m_Made.push_back(object.GetInstanceID());
        return object;
    }
    template <class T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Made.push_back(object->GetInstanceID());
        return object;
    }
    Orvix::GameObject& Root(const char* name, bool rect = true)
    {
        return Keep(CanvasScene::MakeGameObject(name, nullptr, rect));
    }
    UI::Canvas& RootCanvas(const char* name, int renderMode)
    {
        UI::Canvas& canvas = CanvasScene::MakeCanvas(name, renderMode);
        Keep(*canvas.GetGameObjectPtr());
        return canvas;
    }
    static ScriptingObjectPtr Wrap(Object& object) { return GetOrCreateManagedWrapper(&object); }

    std::vector<InstanceID> m_Made;
};
