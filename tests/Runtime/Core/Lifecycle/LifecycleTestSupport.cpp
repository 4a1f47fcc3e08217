/*
 * Registers the test components under engine class IDs and answers the script-layer questions that
 * the life-cycle code asks. The registrations are static objects, so their callbacks are in place
 * before a test runs, and each callback records its class when the registry calls it. The fake
 * manager holds no class data of its own: it reads FakeScriptClass records that a test fills in,
 * and a handle passed around is simply the address of a record. Lookups by script object, name or
 * engine class ID search the known list, so a record left out of it is reached only through its
 * own handle. The fixture installs one fake behind both bridges.
 */
#include "LifecycleTestSupport.h"

#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

std::atomic<int> TestBoxCollider::s_Destroyed{0};

// Written once for whatever transfer type is passed in, so the fields and their names stay the
// same for each of them.
template <class TransferFunction> void TestReferencer::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(target, "m_Target");
    transfer.Transfer(asset, "m_Asset");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestReferencer, Component)

namespace
{
// Gives the templated constructor call a plain function address that can be stored in a class
// record.
template <class T> Object* Factory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

// The base is ensured first because the static registrations promise no order among classes. For
// TestMeshRenderer, class 25 is made known before 23 is recorded as derived from it.
template <class T, int BaseClassID> void Register(const char* name)
{
    EnsureClassRegistered(BaseClassID);
    RegisterClassInfo(T::kClassID, BaseClassID, name, sizeof(T), &Factory<T>, false);
}

// The name given is the engine's and not the C++ type's, so TestReferencer is known as
// AudioSource.
void RegisterMeshRenderer() { Register<TestMeshRenderer, 25>("MeshRenderer"); }
void RegisterRigidbody() { Register<TestRigidbody, 2>("Rigidbody"); }
void RegisterTextMesh() { Register<TestTextMesh, 2>("TextMesh"); }
void RegisterSpringJoint() { Register<TestSpringJoint, 57>("SpringJoint"); }
void RegisterBoxCollider() { Register<TestBoxCollider, 56>("BoxCollider"); }
void RegisterReferencer() { Register<TestReferencer, 180>("AudioSource"); }
void RegisterMesh() { Register<TestMesh, 130>("Mesh"); }

// The ID is repeated by hand and must equal kClassID of the type that the callback registers, as
// 23 does for TestMeshRenderer.
const EngineClassRegistration s_MeshRenderer(23, &RegisterMeshRenderer, nullptr, nullptr, nullptr);
const EngineClassRegistration s_Rigidbody(54, &RegisterRigidbody, nullptr, nullptr, nullptr);
const EngineClassRegistration s_TextMesh(102, &RegisterTextMesh, nullptr, nullptr, nullptr);
const EngineClassRegistration s_SpringJoint(145, &RegisterSpringJoint, nullptr, nullptr, nullptr);
const EngineClassRegistration s_BoxCollider(65, &RegisterBoxCollider, nullptr, nullptr, nullptr);
const EngineClassRegistration s_Referencer(82, &RegisterReferencer, nullptr, nullptr, nullptr);
const EngineClassRegistration s_Mesh(43, &RegisterMesh, nullptr, nullptr, nullptr);
} // namespace

// The walk starts at the class itself, so a class counts as its own subclass. A null class gives
// false, and the base chain must end in null or the loop would not stop.
bool FakeScriptingManager::ScriptingClassIsSubclassOf(ScriptingClassPtr klass,
                                                      ScriptingClassPtr base)
{
    for (FakeScriptClass* c = FakeScriptClass::From(klass); c != nullptr; c = c->base)
    {
        if (c->Ptr() == base)
            return true;
    }
    return false;
}

ScriptingClassPtr FakeScriptingManager::GetScriptObjectClass(Object& scriptObject)
{
    FakeScriptClass* c = ClassOfScript(scriptObject);
    return c != nullptr ? c->Ptr() : nullptr;
}

Object* FakeScriptingManager::FindScriptObjectByClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? FakeScriptClass::From(klass)->script : nullptr;
}

// Compares the name alone, without the namespace. With equal names the first record in known that
// has a script object wins.
Object* FakeScriptingManager::FindScriptObjectByClassName(const char* className)
{
    for (FakeScriptClass* c : known)
    {
        if (c->script != nullptr && c->name == className)
            return c->script;
    }
    return nullptr;
}

// Stores the result in the record, so later lookups by class find it. If scriptToCreate is null,
// the answer is null and the class is left without a script object.
Object* FakeScriptingManager::CreateScriptObject(ScriptingClassPtr klass)
{
    FakeScriptClass* c = FakeScriptClass::From(klass);
    c->script = c->scriptToCreate;
    return c->script;
}

// Ptr and TypeObject both give the record's own address, so a cast is the whole conversion.
ScriptingClassPtr FakeScriptingManager::GetClassFromTypeObject(ScriptingObjectPtr type)
{
    return reinterpret_cast<ScriptingClassPtr>(type);
}

bool FakeScriptingManager::IsScriptBehaviourClass(ScriptingClassPtr klass)
{
    return FakeScriptClass::From(klass)->isScriptBehaviour;
}

FakeScriptClass* FakeScriptingManager::ClassOfScript(Object& scriptObject)
{
    for (FakeScriptClass* c : known)
    {
        if (c->script == &scriptObject)
            return c;
    }
    return nullptr;
}

// A script object that no known record claims is taken as usable.
int FakeScriptingManager::GetScriptStateCode(Object& scriptObject)
{
    FakeScriptClass* c = ClassOfScript(scriptObject);
    return c != nullptr ? c->state : kScriptStateUsable;
}

bool FakeScriptingManager::IsEditorScript(Object& scriptObject)
{
    FakeScriptClass* c = ClassOfScript(scriptObject);
    return c != nullptr && c->isEditorScript;
}

// The nearest class up the base chain that names a single-instance class decides, so a derived
// class inherits the rule unless it sets its own.
ScriptingClassPtr FakeScriptingManager::GetSingleInstanceClass(ScriptingClassPtr klass)
{
    for (FakeScriptClass* c = FakeScriptClass::From(klass); c != nullptr; c = c->base)
    {
        if (c->singleInstance != nullptr)
            return c->singleInstance->Ptr();
    }
    return nullptr;
}

// Appends to the list without clearing it, and gives only what this class itself requires, not
// what its bases do.
void FakeScriptingManager::GetRequiredComponentTypes(ScriptingClassPtr klass,
                                                     dynamic_array<ScriptingClassPtr>& types)
{
    for (FakeScriptClass* c : FakeScriptClass::From(klass)->required)
        types.push_back(c->Ptr());
}

// The pointer belongs to the record's string and lasts only as long as that string is neither
// changed nor destroyed.
const char* FakeScriptingManager::GetClassName(ScriptingClassPtr klass)
{
    return FakeScriptClass::From(klass)->name.c_str();
}

const char* FakeScriptingManager::GetClassNamespace(ScriptingClassPtr klass)
{
    return FakeScriptClass::From(klass)->nameSpace.c_str();
}

ScriptingClassPtr FakeScriptingManager::GetScriptingClassForClassID(int classID)
{
    for (FakeScriptClass* c : known)
    {
        if (c->engineClassID == classID)
            return c->Ptr();
    }
    return nullptr;
}

// The class of a known script object takes precedence; klass counts only when there is no script
// object or no record claims it.
void FakeScriptingManager::SetScript(Component& component, Object* scriptObject,
                                     ScriptingClassPtr klass)
{
    FakeScriptClass* c = scriptObject != nullptr ? ClassOfScript(*scriptObject) : nullptr;
    classes[&component] = c != nullptr ? c->Ptr() : klass;
}

bool FakeScriptingManager::IsBeingDestroyed(Component& component)
{
    return beingDestroyed.count(&component) != 0;
}

void FakeScriptingManager::PrepareClone(Component& source, Component& clone)
{
    classes[&clone] = classes[&source];
}

void LifecycleTest::SetUp()
{
    SceneTest::SetUp();
    // Set after the base set-up, so this fake replaces any scene bridge that the base fixture may
    // have installed.
    SetSceneScriptingBridge(&m_Scripts);
    SetScriptComponentBridge(&m_Scripts);
}

void LifecycleTest::TearDown()
{
    // Withdrawn before the scene is torn down and before m_Scripts, which it points to, ends with
    // the fixture.
    SetScriptComponentBridge(nullptr);
    SceneTest::TearDown();
}

TestMesh& LifecycleTest::MakeMesh(const char* name)
{
    // No ID is given, so the mesh gets a fresh one. The unchecked cast relies on class 43 being
    // registered with TestMesh's factory above.
    TestMesh& mesh = *static_cast<TestMesh*>(Object::CreateByClassID(
        TestMesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.SetName(name);
    return mesh;
}

// Looks the ID up and never touches the object, so it can be asked after the object has been
// freed.
bool LifecycleTest::IsAlive(InstanceID instanceID) const
{
    return FindObjectInInstanceIDMap(instanceID) != nullptr;
}
