// The Application, Shader and Resources bodies, called by name from script
// code the way the managed API calls them.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/MatrixGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace BindingTests
{
// Managed classes standing for the asset kinds of the resource table.
struct Asset : OrvixEngine::Object
{
};
// Texture and Sound are siblings under Asset: a request for Asset accepts both, a request for one
// must refuse the other. The C++ bases have to agree with the parents given to the builders below.
struct Texture : Asset
{
};
struct Sound : Asset
{
};
} // namespace BindingTests

namespace
{
using BindingTests::Asset;
using BindingTests::Sound;
using BindingTests::Texture;

// Statics of one source file are constructed from top to bottom, so Asset comes before the two
// classes that name it as their parent.
const ScriptClassRegistration<Asset>
    s_Asset("BindingTests.dll", "BindingTests", "Asset",
            [](ScriptClassBuilder<Asset>& builder) { builder.Parent<OrvixEngine::Object>(); });
const ScriptClassRegistration<Texture>
    s_Texture("BindingTests.dll", "BindingTests", "Texture",
              [](ScriptClassBuilder<Texture>& builder) { builder.Parent<Asset>(); });
const ScriptClassRegistration<Sound>
    s_Sound("BindingTests.dll", "BindingTests", "Sound",
            [](ScriptClassBuilder<Sound>& builder) { builder.Parent<Asset>(); });

// A managed Boolean crosses the binding as a 32-bit integer, so get_isWebPlayer is compared with 0
// and not with false.
ScriptBinding<std::int32_t()> s_GetPlatform("OrvixEngine.Application::get_platform()");
ScriptBinding<std::int32_t()> s_GetIsWebPlayer("OrvixEngine.Application::get_isWebPlayer()");
ScriptBinding<std::int32_t(System::String*)> s_PropertyToID(
    "OrvixEngine.Shader::PropertyToID(System.String)");
// The System.Type argument travels as a plain object; TypeOf below makes one from a class pointer.
ScriptBinding<System::Object*(System::String*, System::Object*)>
    s_Load("OrvixEngine.Resources::Load(System.String,System.Type)");
ScriptBinding<void()> s_PushMatrix("OrvixEngine.GL::PushMatrix()");
ScriptBinding<void()> s_PopMatrix("OrvixEngine.GL::PopMatrix()");

class EngineBindings : public ::testing::Test
{
protected:
    // ResourcesLoad inherits this, and GoogleTest runs it once for each suite, so registration has
    // to bear being repeated within one process.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

TEST_F(EngineBindings, ApplicationIsThePhonePlayerAndNoWebPlayer)
{
    EXPECT_EQ(8, s_GetPlatform());
    EXPECT_EQ(0, s_GetIsWebPlayer());
}

TEST_F(EngineBindings, PropertyToIDRegistersNewNamesAndAnswersMinusOneForNull)
{
    // The first request for this name has to create its ID. It is checked against -1 first,
    // because that is the answer for null and would make the later comparisons meaningless.
    const std::int32_t id = s_PropertyToID(ScriptStringNew("_BindingTestTint"));
    ASSERT_NE(-1, id);
    EXPECT_EQ(id, GetPropertyNameID("_BindingTestTint"));
    // A new managed string with the same text: the lookup goes by content, not by string object.
    EXPECT_EQ(id, s_PropertyToID(ScriptStringNew("_BindingTestTint")));
    EXPECT_STREQ("_BindingTestTint", Glintform::FastPropertyName::GetName(id));
    // A built-in name keeps its built-in ID; UTF-8 text round-trips.
    EXPECT_EQ(GetPropertyNameID("_Time"), s_PropertyToID(ScriptStringNew("_Time")));
    // The two bytes C3 A8 are one accented letter in UTF-8. They become one UTF-16 unit in the
    // managed string and must come back as the same two bytes.
    const std::int32_t accented = s_PropertyToID(ScriptStringNew("_Cr\xc3\xa8me"));
    EXPECT_STREQ("_Cr\xc3\xa8me", Glintform::FastPropertyName::GetName(accented));
    // The binding and the helper it shares its name rule with are both checked, since other bodies
    // can call the helper directly.
    EXPECT_EQ(-1, s_PropertyToID(nullptr));
    EXPECT_EQ(-1, PropertyIDFromScriptString(nullptr));
}

// Element 12 is the x translation of a column-major matrix. The tests use it as a tag that tells
// one matrix from another.
Matrix4x4f Translated(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    return m;
}

TEST_F(EngineBindings, GLPushAndPopMatrixKeepTheDevicesThreeMatrices)
{
    MatrixGfxDevice device;
    SetGfxDevice(&device);
    device.view = Translated(1.0f);
    device.world = Translated(2.0f);
    device.projection = Translated(3.0f);
    s_PushMatrix();
    // All three are overwritten with the same tag, so 1, 2 and 3 can only return from the saved
    // entries, each to its own matrix.
    device.view = device.world = device.projection = Translated(9.0f);
    s_PopMatrix();
    EXPECT_EQ(device.view[12], 1.0f);
    EXPECT_EQ(device.world[12], 2.0f);
    EXPECT_EQ(device.projection[12], 3.0f);

    // Nothing left to pop: each stack reports, the matrices come from the bottom entries.
    ReportCapture reports;
    // One call pops three stacks, hence three reports. The capture starts just before it, so
    // nothing from the balanced pair above is counted.
    s_PopMatrix();
    EXPECT_EQ(reports.CountContaining("Matrix stack empty"), 3);
    // The device is a local of this test, so the global pointer has to be cleared before it goes
    // out of scope.
    SetGfxDevice(nullptr);
}

class ResourcesLoad : public EngineBindings
{
protected:
    void SetUp() override
    {
        // The factory returns the base type; the cast is right only because the class ID asked for
        // is the manager's own.
        m_Manager = static_cast<ResourceManager*>(Object::CreateByClassID(
            ResourceManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        // The load binding is given just a path and a type, so the manager has to be reachable as
        // a global before a test calls it.
        SetGlobalManager(kManagerResourceManager, m_Manager);
        m_Car = NewAsset<Texture>();
        m_Beat = NewAsset<Sound>();
        m_Sky = NewAsset<Texture>();
        dynamic_array<ResourceContainerEntry> entries;
        entries.push_back({"music/beat", PPtr<Object>(m_Beat->GetInstanceID())});
        entries.push_back({"textures/car", PPtr<Object>(m_Car->GetInstanceID())});
        // Two entries share this path, the sound first. A load as Texture has to pass over it to
        // the sky, while a load as Asset stops at the sound.
        entries.push_back({"mixed", PPtr<Object>(m_Beat->GetInstanceID())});
        entries.push_back({"mixed", PPtr<Object>(m_Sky->GetInstanceID())});
        entries.push_back({"gone", PPtr<Object>(987654)}); // nothing loads under this ID
        m_Manager->SetContainer(entries);
    }
    void TearDown() override
    {
        // The global is cleared before the manager is destroyed, so it does not point at a dead
        // object in between.
        SetGlobalManager(kManagerResourceManager, nullptr);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyObjectNow(m_Manager);
    }

    // The native object is a plain EditorExtension whatever W is. What makes it a texture or a
    // sound is the managed class of its wrapper, so the type filter of a load is decided there.
    template <class W> Object* NewAsset()
    {
        Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                                 kMemBaseObject, kCreateObjectDefault);
        W* wrapper = ScriptNew<W>();
        // The link is made in both directions: the wrapper learns the instance ID and the address,
        // and the native object learns its wrapper, which is what a load returns.
        SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
        native->SetManagedWrapper(wrapper);
        m_Objects.push_back(native);
        return native;
    }
    static System::Object* TypeOf(ScriptingClassPtr klass)
    {
        return ScriptingClassToSystemType(klass);
    }
    // For paths that exist as text; the null path and the null type are passed to s_Load directly
    // by the tests.
    System::Object* Load(const char* path, ScriptingClassPtr klass)
    {
        return s_Load(ScriptStringNew(path), TypeOf(klass));
    }

    ResourceManager* m_Manager = nullptr;
    Object* m_Car = nullptr;
    Object* m_Beat = nullptr;
    Object* m_Sky = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(ResourcesLoad, FindsTheFirstEntryOfThePathWhoseObjectIsOfTheType)
{
    // A null in the last column means the load must return null. Each row calls the same
    // container, so the order of the rows does not matter.
    const struct
    {
        const char* path;
        ScriptingClassPtr klass;
        Object* found;
    } cases[] = {
        {"textures/car", ScriptClassOf<Texture>(), m_Car},
        {"Textures/CAR", ScriptClassOf<Asset>(), m_Car}, // ASCII letters fold; a base class matches
        {"textures/car", ScriptClassOf<OrvixEngine::Object>(), m_Car},
        {"textures/car", ScriptClassOf<Sound>(), nullptr}, // wrong type: null, no exception
        {"mixed", ScriptClassOf<Texture>(), m_Sky},         // the sound before it is skipped
        {"mixed", ScriptClassOf<Asset>(), m_Beat},
        {"gone", ScriptClassOf<Asset>(), nullptr},
        {"textures/car.png", ScriptClassOf<Texture>(), nullptr},
        {"", ScriptClassOf<Texture>(), nullptr},
    };
    for (const auto& c : cases)
    {
        System::Object* result = Load(c.path, c.klass);
        // Compares object identity: the load must hand back the existing wrapper and not a new one
        // for the same native object.
        EXPECT_EQ(c.found != nullptr ? c.found->GetManagedWrapper() : nullptr, result) << c.path;
    }
    // A null path is answered with null, unlike a null type, which raises.
    EXPECT_EQ(nullptr, s_Load(nullptr, TypeOf(ScriptClassOf<Texture>())));
}

TEST_F(ResourcesLoad, ANullTypeRaisesNullReference)
{
    try
    {
        // The path is one that loads with a proper type, so the exception can only come from the
        // null type.
        s_Load(ScriptStringNew("textures/car"), nullptr);
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Gives null when the exception is of another class, so it is checked before its message
        // is read.
        auto* nullReference = ScriptCatch<System::NullReferenceException>(wrapper);
        ASSERT_NE(nullptr, nullReference);
        EXPECT_EQ("(null)", ScriptingStringToUTF8(nullReference->get_Message()));
    }
}
} // namespace
