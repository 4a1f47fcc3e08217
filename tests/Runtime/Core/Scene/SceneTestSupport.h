// Shared fixture and fakes of the scene-graph tests: a fresh object and class
// registry per test with the scene classes initialised as the start-up stages
// do, a log capture, test component classes that record what reaches them,
// and a fake of the script layer's scene bridge.
#pragma once

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Orvix::Component;
using Orvix::GameObject;

// Everything the test classes record, in order: "<what>:<GameObject name>...".
std::vector<std::string>& Events();
// The recorded events that start with the prefix.
std::vector<std::string> EventsStartingWith(const std::string& prefix);

// Collects reported messages and silences the console while alive.
class SceneLogCapture
{
public:
    SceneLogCapture();
    ~SceneLogCapture();
    SceneLogCapture(const SceneLogCapture&) = delete;
    SceneLogCapture& operator=(const SceneLogCapture&) = delete;

    struct Message
    {
        std::string text;
        int mode;
        int instanceID;
    };
    static std::vector<Message>& Messages();
    int CountContaining(const std::string& part) const;
    void Clear() { Messages().clear(); }
};

// Class MeshFilter (33) in these tests: a plain component recording every
// message it handles as "<message>:<GameObject name>[:<int data>]", its
// OnAfterLoad and Deactivate calls. onMessage runs after the recording.
class TestComponent : public Component
{
public:
    static constexpr int kClassID = 33;
    TestComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void OnAfterLoad(int mode) override;
    void Deactivate(int mode) override;

    std::function<void(TestComponent&, const char* message)> onMessage;
    std::function<void(TestComponent&)> onDeactivate;
};

// A behaviour that joins all four update managers with its execution order
// and records each pass as "<pass>:<GameObject name>". Class MonoBehaviour
// (114) as TestScript, Canvas (223) as TestCanvas, Camera (20) as TestCamera.
class TestBehaviour : public Behaviour
{
public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this),
          m_EngineUpdateNode(this)
    {
    }
    void OnAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int executionOrder = 0;
    std::function<void(TestBehaviour&)> onUpdate;

private:
    void Record(const char* what);
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    BehaviourListNode m_EngineUpdateNode;
};

class TestScript : public TestBehaviour
{
public:
    static constexpr int kClassID = 114;
    using TestBehaviour::TestBehaviour;
    int GetClassID() const override { return kClassID; }
};

class TestCanvas : public TestBehaviour
{
public:
    static constexpr int kClassID = 223;
    using TestBehaviour::TestBehaviour;
    int GetClassID() const override { return kClassID; }
};

class TestCamera : public TestBehaviour
{
public:
    static constexpr int kClassID = 20;
    using TestBehaviour::TestBehaviour;
    int GetClassID() const override { return kClassID; }
};

// Class SpriteRenderer (212): nothing of its own.
class TestSpriteRenderer : public Component
{
public:
    static constexpr int kClassID = 212;
    TestSpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

// The script layer's side. Its loader hooks (installed by the fixture) give a
// TestScript's execution order and the script class name "PlayerController".
class FakeSceneScriptingBridge : public ISceneScriptingBridge
{
public:
    ScriptingClassPtr GetScriptComponentClass(Object& component) override
    {
        return ClassOf(component);
    }
    ScriptingClassPtr GetScriptObjectClass(Object& scriptObject) override
    {
        return ClassOf(scriptObject);
    }
    bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        return klass == base;
    }
    ScriptingObjectPtr GetOrCreateManagedWrapper(Object& object) override
    {
        wrapped.push_back(object.GetInstanceID());
        return reinterpret_cast<ScriptingObjectPtr>(static_cast<std::uintptr_t>(0x1000));
    }
    void InvokeStaticMethodWithObject(ScriptingMethodPtr, ScriptingObjectPtr) override
    {
        ++invocations;
    }

    std::vector<InstanceID> wrapped;
    int invocations = 0;
    // The managed class of script components and script objects, by object.
    std::map<const Object*, ScriptingClassPtr> classes;

private:
    ScriptingClassPtr ClassOf(const Object& object)
    {
        const auto found = classes.find(&object);
        return found != classes.end() ? found->second : nullptr;
    }
};

// A fresh registry per test with the engine's classes, the message dispatch
// table and the class post-init steps, as the first start-up stages make them.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A GameObject named name with a Transform (or RectTransform), under the
    // parent (local values kept), activated unless active is false.
    GameObject& MakeGameObject(const char* name, Transform* parent = nullptr, bool active = true,
                               int transformClassID = Transform::kClassID);
    Transform& TransformOf(GameObject& gameObject) { return *gameObject.GetTransform(); }
    RectTransform& RectOf(GameObject& gameObject)
    {
        return *AsRectTransform(gameObject.GetTransform());
    }
    // Creates and attaches a component of the class the way AddComponent
    // does (reset, attach, reset and notify, created-at-run-time after-load).
    template <class T> T& AddComponent(GameObject& gameObject)
    {
        return static_cast<T&>(AddComponentOfClass(gameObject, T::kClassID));
    }
    Component& AddComponentOfClass(GameObject& gameObject, int classID);
    // A chain of depth GameObjects, each the child of the previous; the deepest.
    Transform& MakeChain(int depth, const char* namePrefix = "n");

    SceneLogCapture m_Log;
    FakeSceneScriptingBridge m_ScriptingBridge;
};
