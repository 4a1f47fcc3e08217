// Raising from native code, the wrapper fields, and the object model's
// wrapper link over the real runtime: GC handles, disconnection on
// destruction, collection and finalisation.
#include "MonoTestClasses.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace MonoTests;

namespace
{
// The text is held as native strings, so a result stays usable after the exception object it came
// from has gone.
struct Raised
{
    std::string className;
    std::string namespaceName;
    std::string message;
};

// Runs the callable and turns a raised scripting exception into plain strings. Only
// ZolvacExceptionWrapper is caught, so a C++ exception of another type passes through to the test.
// A callable that returns normally yields the class name "(nothing raised)", which matches no
// expected class and so fails the comparison instead of passing unnoticed.
template <class F> Raised Capture(F&& raise)
{
    try
    {
        raise();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        System::Exception* exception = wrapper.GetException();
        return {exception->m_Class->name, exception->m_Class->namespaceName,
                ScriptingStringToUTF8(exception->get_Message())};
    }
    return {"(nothing raised)", "", ""};
}

TEST(ScriptingExceptions, EachRaiseUsesItsClassAndFormattedMessage)
{
    struct Case
    {
        Raised raised;
        const char* namespaceName;
        const char* className;
        const char* message;
    };
    // Each Capture runs while this array is being initialised, so all the raises are over before
    // the first comparison. The last three rows keep two messages apart: raising a null exception
    // object gives an empty message, while the failed null checks give "(null)".
    const Case cases[] = {
        {Capture([] { RaiseOutOfRangeException("GetKey %d", 3); }), "System",
         "IndexOutOfRangeException", "GetKey 3"},
        {Capture([] { RaiseNullException("WWW class has already been disposed."); }), "System",
         "NullReferenceException", "WWW class has already been disposed."},
        {Capture([] { RaiseArgumentException("Invalid %s", "path"); }), "System",
         "ArgumentException", "Invalid path"},
        {Capture(
             []
             {
                 RaiseSecurityException("No valid crossdomain policy available to allow "
                                        "access");
             }),
         "System.Security", "SecurityException",
         "No valid crossdomain policy available to allow access"},
        {Capture([] { RaiseOrvixException("Tag: %s is not defined.", "Enemy"); }), "OrvixEngine",
         "OrvixException", "Tag: Enemy is not defined."},
        {Capture([] { RaiseNullExceptionObject(nullptr); }), "System", "NullReferenceException",
         ""},
        {Capture([] { ScriptingCheckNotNull(static_cast<int*>(nullptr)); }), "System",
         "NullReferenceException", "(null)"},
        {Capture([] { ScriptingCheckNotNullValue(0); }), "System", "NullReferenceException",
         "(null)"},
    };
    for (const Case& c : cases)
    {
        // One side is a std::string, so these compare text and not pointer values.
        EXPECT_EQ(c.className, c.raised.className);
        EXPECT_EQ(c.namespaceName, c.raised.namespaceName);
        EXPECT_EQ(c.message, c.raised.message) << c.className;
    }
    // A check that passes hands its argument back, which lets callers use it inside an expression.
    int value = 5;
    EXPECT_EQ(&value, ScriptingCheckNotNull(&value));
    EXPECT_EQ(9, ScriptingCheckNotNullValue(9));
}

TEST(ScriptingExceptions, LongMessagesAreCutAt5119Bytes)
{
    // The text is plain ASCII, so characters and UTF-8 bytes count the same: of 6000 put in, 5119
    // come back and the last 881 are dropped without an error.
    const std::string longText(6000, 'x');
    const Raised raised = Capture([&] { RaiseArgumentException("%s", longText.c_str()); });
    EXPECT_EQ(5119u, raised.message.size());
}

TEST(ScriptingExceptions, UnsupportedEnumMessageNamesTypeFieldAndClassInThatOrder)
{
    ScriptingClassPtr player = FindScriptingClass("", "Game", "Player");
    ASSERT_NE(nullptr, player);
    ScriptingFieldPtr mode = ScriptingClassGetField(player, "mode");
    ASSERT_NE(nullptr, mode);
    // The enum type is written with its namespace, the declaring class without: both live in Game,
    // yet the text has 'Game.Mode' but 'Player'.
    EXPECT_EQ("Unsupported enum type 'Game.Mode' used for field 'mode' in class 'Player'",
              FormatUnsupportedEnumMessage(mode));
}

class WrapperLink : public ::testing::Test
{
protected:
    // The caller has to end the object's life with DestroyObjectNow; the fixture has no teardown
    // that does it.
    static Object* NewNativeObject()
    {
        return Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone, kMemBaseObject,
                                       kCreateObjectDefault);
    }
    // Connects a new wrapper of the class to the object, the way the engine
    // binds wrappers: fields first, then the object keeps it by a handle.
    template <class W> static void Connect(Object* native)
    {
        W* wrapper = ScriptNew<W>();
        SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
        native->SetManagedWrapper(wrapper);
    }
};

TEST_F(WrapperLink, WrapperFieldsFollowTheObjectsLife)
{
    Object* native = NewNativeObject();
    Connect<OrvixEngine::Object>(native);
    ScriptingObjectPtr wrapper = native->GetManagedWrapper();
    ASSERT_NE(nullptr, wrapper);
    // The low three bits of a handle tell its kind, so the mask drops the rest of the value and
    // leaves 4 for a pinned one.
    EXPECT_EQ(4u, native->GetGCHandle() & 7u) << "a pinned handle keeps it";
    EXPECT_EQ(wrapper, ScriptGCHandleGetTarget(native->GetGCHandle()));
    EXPECT_EQ(native->GetInstanceID(), GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(native, GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(native, NativeFromScriptingWrapperChecked<Object>(wrapper));
    // Reads the raw memory at byte 16 instead of using the accessor, so a change in the field's
    // position fails here even if the accessor changes with it. memcpy avoids reading through a
    // wrongly typed pointer.
    std::int32_t instanceID;
    std::memcpy(&instanceID, reinterpret_cast<char*>(wrapper) + 16, sizeof(instanceID));
    EXPECT_EQ(native->GetInstanceID(), instanceID) << "the instance ID sits after the header";

    // Both values are taken before the destruction, because the handle can't be read from the
    // object afterwards and the count is compared as a difference.
    const std::uint32_t handle = native->GetGCHandle();
    const int liveBefore = ScriptGCHandleCountLive();
    DestroyObjectNow(native);
    EXPECT_EQ(liveBefore - 1, ScriptGCHandleCountLive()) << "the handle is released";
    EXPECT_EQ(nullptr, ScriptGCHandleGetTarget(handle));
    // The wrapper outlives its native object, so its two fields must be cleared: a script still
    // holding it then gets a null reference exception, not a stale pointer.
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(wrapper));
    const Raised raised = Capture([&] { NativeFromScriptingWrapperChecked<Object>(wrapper); });
    EXPECT_EQ("NullReferenceException", raised.className);
    EXPECT_EQ("", raised.message);
    // A null wrapper reads the same as a disconnected one in both getters.
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(nullptr));
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(nullptr));
}

// Hands back an ID and no pointer, and stays out of line, so that the wrapper's address is left in
// this frame and not in the test's, where a stack scan could find it and keep the wrapper alive.
__attribute__((noinline)) InstanceID MakeTrackedObject()
{
    Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
    TrackedWrapper* wrapper = ScriptNew<TrackedWrapper>();
    SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
    native->SetManagedWrapper(wrapper);
    return native->GetInstanceID();
}

// The instance ID its wrapper holds, read in a frame of its own so that the
// test's frame never keeps the wrapper's address (-1: no wrapper).
__attribute__((noinline)) InstanceID WrapperInstanceID(InstanceID instanceID)
{
    Object* native = FindObjectInInstanceIDMap(instanceID);
    // -1 can't be mistaken for the 0 that a disconnected wrapper gives.
    if (native == nullptr || native->GetManagedWrapper() == nullptr)
        return -1;
    return GetInstanceIDFromScriptingWrapper(native->GetManagedWrapper());
}

// Looks the object up in its own frame for the same reason. The ID must still belong to a live
// object.
__attribute__((noinline)) void DestroyByInstanceID(InstanceID instanceID)
{
    DestroyObjectNow(FindObjectInInstanceIDMap(instanceID));
}

TEST_F(WrapperLink,
       WrapperKeptOnlyByTheHandleSurvivesAndIsFinalizedOnTheFinalizerThreadWhenReleased)
{
    // The counter is static and shared by all tracked wrappers, so the test compares against this
    // starting value and not against zero.
    const int finalizedBefore = TrackedWrapper::s_Finalized.load();
    const InstanceID instanceID = MakeTrackedObject();
    CollectAndFinalize();
    EXPECT_EQ(instanceID, WrapperInstanceID(instanceID)) << "the wrapper survived the collection";
    EXPECT_EQ(finalizedBefore, TrackedWrapper::s_Finalized.load());

    // Destroying the object releases the handle: nothing keeps the wrapper.
    DestroyByInstanceID(instanceID);
    // A stale copy of the address on the stack can keep the wrapper through one collection, so up
    // to five rounds are tried, ending as soon as the count moves.
    for (int attempt = 0; attempt < 5 && TrackedWrapper::s_Finalized.load() == finalizedBefore;
         ++attempt)
        CollectAndFinalize();
    // Exactly one more finalisation is expected. Stopping here on failure keeps the thread checks
    // from reading an ID that this wrapper's finaliser never stored.
    ASSERT_EQ(finalizedBefore + 1, TrackedWrapper::s_Finalized.load());
    EXPECT_EQ(ScriptGetFinalizerThreadID(), TrackedWrapper::s_Thread.load());
    // Rules out the finaliser having run on the test's own thread, which the line above would
    // accept if both IDs were equal.
    EXPECT_NE(GetCurrentThreadID(), TrackedWrapper::s_Thread.load());
}
} // namespace
