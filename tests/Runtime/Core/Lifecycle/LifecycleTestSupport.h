// Shared by the life-cycle tests: the scene fixture with a few more engine
// classes claimed by test components (rigidbody, joint, colliders, renderers,
// a component holding references, a named asset), and a fake of the
// scripting manager behind the script-component bridge.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Plain components claiming an engine class.
template <int ClassID> class TestPlainComponent : public Component
{
public:
    static constexpr int kClassID = ClassID;
    TestPlainComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};
typedef TestPlainComponent<23> TestMeshRenderer;
typedef TestPlainComponent<54> TestRigidbody;
typedef TestPlainComponent<102> TestTextMesh;
typedef TestPlainComponent<145> TestSpringJoint;

// BoxCollider (65): counts its destructor calls, which may run on the delete
// thread.
class TestBoxCollider : public Component
{
public:
    static constexpr int kClassID = 65;
    TestBoxCollider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~TestBoxCollider() override { s_Destroyed.fetch_add(1); }
    int GetClassID() const override { return kClassID; }
    static std::atomic<int> s_Destroyed;
};

// AudioSource (82): a component with a serialized value and two references.
class TestReferencer : public Component
{
public:
    static constexpr int kClassID = 82;
    TestReferencer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int value = 0;
    PPtr<Component> target;
    PPtr<Object> asset;
};

// Mesh (43): a named asset.
class TestMesh : public NamedObject
{
public:
    static constexpr int kClassID = 43;
    TestMesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

// A managed class as the fake scripting manager sees it.
struct FakeScriptClass
{
    explicit FakeScriptClass(std::string className, std::string classNamespace = "")
        : name(std::move(className)), nameSpace(std::move(classNamespace))
    {
    }

    std::string name;
    std::string nameSpace;
    FakeScriptClass* base = nullptr;
    // The script object (MonoScript) standing for the class, or null.
    Object* script = nullptr;
    int state = kScriptStateUsable;
    bool isEditorScript = false;
    FakeScriptClass* singleInstance = nullptr;
    std::vector<FakeScriptClass*> required;
    // The engine class this managed class wraps, or -1.
    int engineClassID = -1;
    bool isScriptBehaviour = false;
    // What CreateScriptObject gives the class when asked.
    Object* scriptToCreate = nullptr;

    ScriptingClassPtr Ptr() { return reinterpret_cast<ScriptingClassPtr>(this); }
    static FakeScriptClass* From(ScriptingClassPtr klass)
    {
        return reinterpret_cast<FakeScriptClass*>(klass);
    }
    // The class's type object as scripts pass it.
    ScriptingObjectPtr TypeObject() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};

// Both script-layer bridges over FakeScriptClass records: subclassing walks
// the base chain; a script component's class is what SetScript gave it.
class FakeScriptingManager : public FakeSceneScriptingBridge, public IScriptComponentBridge
{
public:
    bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override;
    ScriptingClassPtr GetScriptObjectClass(Object& scriptObject) override;

    Object* FindScriptObjectByClass(ScriptingClassPtr klass) override;
    Object* FindScriptObjectByClassName(const char* className) override;
    Object* CreateScriptObject(ScriptingClassPtr klass) override;
    ScriptingClassPtr GetClassFromTypeObject(ScriptingObjectPtr type) override;
    bool IsScriptBehaviourClass(ScriptingClassPtr klass) override;
    int GetScriptStateCode(Object& scriptObject) override;
    bool IsEditorScript(Object& scriptObject) override;
    ScriptingClassPtr GetSingleInstanceClass(ScriptingClassPtr klass) override;
    void GetRequiredComponentTypes(ScriptingClassPtr klass,
                                   dynamic_array<ScriptingClassPtr>& types) override;
    const char* GetClassName(ScriptingClassPtr klass) override;
    const char* GetClassNamespace(ScriptingClassPtr klass) override;
    ScriptingClassPtr GetScriptingClassForClassID(int classID) override;
    void SetScript(Component& component, Object* scriptObject, ScriptingClassPtr klass) override;
    bool IsBeingDestroyed(Component& component) override;
    void PrepareClone(Component& source, Component& clone) override;

    std::vector<FakeScriptClass*> known;
    std::set<const Component*> beingDestroyed;

private:
    FakeScriptClass* ClassOfScript(Object& scriptObject);
};

// The scene fixture with the fake scripting manager installed.
class LifecycleTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A named mesh asset (not a component), registered.
    TestMesh& MakeMesh(const char* name);
    bool IsAlive(InstanceID instanceID) const;

    FakeScriptingManager m_Scripts;
};
