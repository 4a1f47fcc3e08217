// Binding bodies end to end: registration lists, resolution from managed
// code, receiver conversion, string and boolean arguments, and raises that
// unwind the body (releasing its temporaries) to the invocation boundary.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace BindingTests
{
// A managed API class whose members end in native bodies.
struct Probe : OrvixEngine::Object
{
    // The three members are defined further down, after the binding objects they call.
    System::String* get_label();
    void set_label(System::String* label);
    void SetEnabled(bool enabled);
};
} // namespace BindingTests

namespace
{
// Engine state the bodies change, by instance ID.
std::map<InstanceID, std::string> g_Labels;
// Holds 0 or 1, whatever non-zero value the caller passed.
std::map<InstanceID, std::int32_t> g_Enabled;

// Bodies ------------------------------------------------------------------------

ScriptingStringPtr ProbeGetLabelBody(ScriptingObjectPtr self)
{
    // The checked conversion raises when the wrapper's native object is gone, so nothing below it
    // runs for a destroyed receiver.
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    // Indexing the map adds an empty entry for an object that has no label yet, so such an object
    // reads as an empty string.
    return ScriptingStringNew(g_Labels[native->GetInstanceID()].c_str());
}

// The receiver is checked first, then the label, and the map is written last. A raise at either
// check therefore leaves the stored labels as they were.
void ProbeSetLabelBody(ScriptingObjectPtr self, ICallString label)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    // Temporaries that a raise must release on its way out.
    const std::string text = label.ToUTF8();
    // The extra 64 bytes keep the block from being empty: for the label "" it is 0 + 64 bytes. A
    // failing call thus always has a heap block to release, even where the empty string itself
    // needs none.
    auto scratch = std::make_unique<char[]>(text.size() + 64);
    // Null and empty are both refused, but the message names which one it was, and the tests
    // compare both texts.
    if (label.IsNull() || text.empty())
        RaiseArgumentException("A probe label must not be empty (%s)",
                               label.IsNull() ? "null" : "\"\"");
    // Reached only with a non-empty label, because the raise above does not return.
    g_Labels[native->GetInstanceID()] = text;
}

void ProbeSetEnabledBody(ScriptingObjectPtr self, ScriptingBool enabled)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    // Every non-zero value is stored as 1, so 2 and -1 both end as 1.
    g_Enabled[native->GetInstanceID()] = enabled != 0 ? 1 : 0;
}

// Registration: one function per body, listed once. Each counts its runs, so
// the test holds whichever test of the program registers first.
std::map<std::string, int> g_RegistrationRuns;

// The name is registered without a parameter list, while the managed side asks for it with one.
// The cast to a plain pointer drops the function's type, so the compiler can't notice when a body
// and its ScriptBinding signature drift apart.
void Register_BindingTests_Probe_get_label()
{
    ++g_RegistrationRuns["get_label"];
    AddInternalCall("BindingTests.Probe::get_label",
                    reinterpret_cast<const void*>(&ProbeGetLabelBody));
}
void Register_BindingTests_Probe_set_label()
{
    ++g_RegistrationRuns["set_label"];
    AddInternalCall("BindingTests.Probe::set_label",
                    reinterpret_cast<const void*>(&ProbeSetLabelBody));
}
void Register_BindingTests_Probe_SetEnabled()
{
    ++g_RegistrationRuns["SetEnabled"];
    AddInternalCall("BindingTests.Probe::SetEnabled",
                    reinterpret_cast<const void*>(&ProbeSetEnabledBody));
}
// A body is registered only if its function stands in this array; a new one has to be added here
// as well.
const ScriptBindingRegistrationFunction kProbeBindings[] = {
    &Register_BindingTests_Probe_get_label,
    &Register_BindingTests_Probe_set_label,
    &Register_BindingTests_Probe_SetEnabled,
};
// Ties the array to RegisterScriptBindings, which the fixture calls before a member is used.
const ScriptBindingRegistrationList s_ProbeBindings(kProbeBindings);

// The managed side -----------------------------------------------------------------

ScriptBinding<System::String*(BindingTests::Probe*)> s_GetLabel("BindingTests.Probe::get_label()");
ScriptBinding<void(BindingTests::Probe*, System::String*)>
    s_SetLabel("BindingTests.Probe::set_label(System.String)");
// The flag travels as a 32-bit integer, not as a C++ bool. That is what lets a test send values
// such as 2 or -1.
ScriptBinding<void(BindingTests::Probe*, std::int32_t)>
    s_SetEnabled("BindingTests.Probe::SetEnabled(System.Boolean)");
} // namespace

System::String* BindingTests::Probe::get_label()
{
    return s_GetLabel(this);
}

void BindingTests::Probe::set_label(System::String* label)
{
    s_SetLabel(this, label);
}

// A C++ bool can only become 0 or 1 here, so this path never shows the body an unusual value.
void BindingTests::Probe::SetEnabled(bool enabled)
{
    s_SetEnabled(this, enabled ? 1 : 0);
}

namespace
{
// The method names given here are the ones Invoke looks up, so they must match the strings the
// tests pass.
const ScriptClassRegistration<BindingTests::Probe>
    s_Probe("BindingTests.dll", "BindingTests", "Probe",
            [](ScriptClassBuilder<BindingTests::Probe>& builder)
            {
                builder.Parent<OrvixEngine::Object>();
                builder.Method<&BindingTests::Probe::get_label>("get_label");
                builder.Method<&BindingTests::Probe::set_label>("set_label");
                builder.Method<&BindingTests::Probe::SetEnabled>("SetEnabled");
            });

class BindingBodies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, but only the first call in the program registers anything.
        RegisterScriptBindings();
        m_Native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                           kMemBaseObject, kCreateObjectDefault);
        m_Probe = ScriptNew<BindingTests::Probe>();
        // The link is made in both directions: the wrapper learns the native object and its
        // instance ID, and the native object learns its wrapper.
        SetScriptingWrapperNativeObject(m_Probe, m_Native->GetInstanceID(), m_Native);
        m_Native->SetManagedWrapper(m_Probe);
        // The maps are globals that outlive a test, so entries from an earlier one have to go.
        g_Labels.clear();
        g_Enabled.clear();
    }
    // Destroys whatever m_Native holds at the end, so a test that destroys the object itself must
    // put a live one in its place.
    void TearDown() override { DestroyObjectNow(m_Native); }

    // The invocation boundary: a managed method called by the engine.
    ScriptingExceptionPtr Invoke(const char* method, void** arguments)
    {
        // A null result means that the method ran to its end without raising.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingMethodInvoke(ScriptingClassFindMethod(m_Probe->GetClass(), method, -1), m_Probe,
                              arguments, &exception);
        return exception;
    }

    Object* m_Native = nullptr;
    BindingTests::Probe* m_Probe = nullptr;
};

TEST_F(BindingBodies, RegistrationRunsEveryListedFunctionOnce)
{
    // SetUp has already registered the list, so this is a later call and reports no new work.
    EXPECT_EQ(0, RegisterScriptBindings()) << "a later call does nothing";
    const std::map<std::string, int> once = {{"SetEnabled", 1}, {"get_label", 1}, {"set_label", 1}};
    EXPECT_EQ(once, g_RegistrationRuns);
    // One lookup gives the parameter list and the other leaves it out; both must find a body that
    // was registered by the bare name.
    EXPECT_NE(nullptr, ResolveInternalCall("BindingTests.Probe::set_label(System.String)"));
    EXPECT_NE(nullptr, ResolveInternalCall("BindingTests.Probe::get_label"));
}

TEST_F(BindingBodies, ManagedMembersReachTheirBodiesByName)
{
    m_Probe->set_label(ScriptStringNew("racer"));
    EXPECT_EQ("racer", g_Labels[m_Native->GetInstanceID()]);
    EXPECT_EQ("racer", ScriptingStringToUTF8(m_Probe->get_label()));
}

TEST_F(BindingBodies, BooleanArgumentsAreNormalised)
{
    for (std::int32_t value : {0, 1, 2, -1})
    {
        // The binding is called directly, since Probe::SetEnabled would turn 2 and -1 into 1
        // before the body saw them.
        s_SetEnabled(m_Probe, value);
        EXPECT_EQ(value != 0 ? 1 : 0, g_Enabled[m_Native->GetInstanceID()]) << value;
    }
}

TEST_F(BindingBodies, ARaiseUnwindsTheBodyToTheInvocationBoundary)
{
    // A label set beforehand makes an unwanted write visible: a failing call that still stored its
    // text would replace it.
    g_Labels[m_Native->GetInstanceID()] = "kept";
    // Repeated failing calls: each releases its converted string and scratch
    // buffer on the way out (LeakSanitizer watches this under ASan builds).
    for (int i = 0; i < 50; ++i)
    {
        System::String* empty = ScriptStringNew("");
        void* arguments[] = {empty};
        ScriptingExceptionPtr exception = Invoke("set_label", arguments);
        ASSERT_NE(nullptr, exception);
        ASSERT_EQ(ScriptClassOf<System::ArgumentException>(), exception->GetClass());
        EXPECT_EQ("A probe label must not be empty (\"\")",
                  ScriptingStringToUTF8(exception->get_Message()));
    }
    // The array has one element that is null: the call passes a null string, not a missing
    // argument.
    void* nullArgument[] = {nullptr};
    ScriptingExceptionPtr exception = Invoke("set_label", nullArgument);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("A probe label must not be empty (null)",
              ScriptingStringToUTF8(exception->get_Message()));
    EXPECT_EQ("kept", g_Labels[m_Native->GetInstanceID()]) << "the engine state is unchanged";
}

TEST_F(BindingBodies, ADestroyedReceiverRaisesAnEmptyNullReferenceAndChangesNothing)
{
    BindingTests::Probe* probe = m_Probe;
    DestroyObjectNow(m_Native);
    // The replacement gives TearDown a live object to destroy. It is not linked to the probe,
    // whose own native object stays gone.
    m_Native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone, kMemBaseObject,
                                       kCreateObjectDefault);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(probe));
    try
    {
        // This calls the member without Invoke, so the raise arrives here as a C++ exception and
        // can be caught directly.
        probe->set_label(ScriptStringNew("late"));
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* nullReference = ScriptCatch<System::NullReferenceException>(wrapper);
        ASSERT_NE(nullptr, nullReference);
        EXPECT_EQ("", ScriptingStringToUTF8(nullReference->get_Message()));
    }
    // Not even an empty entry may appear. The receiver check raises before the body indexes the
    // map, which SetUp had cleared.
    EXPECT_TRUE(g_Labels.empty());
}
} // namespace
