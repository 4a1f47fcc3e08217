// Shared by the object-model and transform binding tests: GameObjects made
// through the engine and seen through their managed wrappers, and what a
// call raises. The world runs in the script component tests' engine.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// "Full.ClassName: message" of what the call raises, "" when it returns.
template <class F> std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

inline System::String* Str(const char* text)
{
    return ScriptStringNew(text);
}

template <class W> W* WrapperOf(Object* native)
{
    return reinterpret_cast<W*>(GetOrCreateManagedWrapper(native));
}

// Each test's GameObjects, destroyed at its end with whatever script code
// made (by instance ID, so ones the test destroyed itself are skipped).
class ScriptWorldTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (InstanceID id : m_Made)
            DestroyObjectChecked(FindObjectInInstanceIDMap(id));
        m_Made.clear();
        ResetBehaviourTestWorld();
    }

    OrvixEngine::GameObject* Make(const char* name, OrvixEngine::Transform* parent = nullptr,
                                  bool active = true)
    {
        Orvix::GameObject* native = CreateTestGameObject(name, active);
        EXPECT_NE(nullptr, native);
        auto* wrapper = WrapperOf<OrvixEngine::GameObject>(native);
        if (parent != nullptr)
            wrapper->get_transform()->SetParent(parent, false);
        return wrapper;
    }
    // Destroyed at the test's end.
    template <class W> W* Keep(W* wrapper)
    {
        if (wrapper != nullptr)
            m_Made.push_back(wrapper->GetInstanceID());
        return wrapper;
    }

    std::vector<InstanceID> m_Made;
};
