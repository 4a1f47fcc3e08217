// A script component's stored event read through the converting reader: an
// int event with four saved calls (one passing the event's value, one with
// a stored integer, one with a stored object of the wrong type, one
// switched off), stored once under the current field names and once under
// the names older data used. Both load, and invoking the event calls the
// right methods with the right arguments.
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StoredEventTests
{
std::vector<std::string> g_Heard;

struct IntEvent : OrvixEngine::Events::ScriptEvent<std::int32_t>
{
    void Ctor() { ScriptEvent<std::int32_t>::Ctor(); }
};
struct EventHolder : MonoBehaviour
{
    IntEvent* m_OnValue;
};
struct EventListener : OrvixEngine::Object
{
    void TakeInt(std::int32_t value) { g_Heard.push_back("Int " + std::to_string(value)); }
    void TakeListener(EventListener* listener)
    {
        g_Heard.push_back(listener == nullptr ? "Listener null" : "Listener");
    }
};
struct OtherObject : OrvixEngine::Object
{
};

ORVIX_SCRIPT_CLASS(IntEvent, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<std::int32_t>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EventHolder, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_OnValue);
}
ORVIX_SCRIPT_CLASS(EventListener, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Object>();
    ORVIX_METHODS(TakeInt, TakeListener);
}
ORVIX_SCRIPT_CLASS(OtherObject, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Object>();
}
} // namespace StoredEventTests

namespace
{
using StoredEventTests::EventHolder;
using StoredEventTests::EventListener;
using StoredEventTests::g_Heard;
using StoredEventTests::OtherObject;

// The stored layout, written by the core's writer under the tree it
// describes. Names are the fixture: the current ones, or the former ones.
struct FieldNames
{
    const char* event;
    const char* group;
    const char* calls;
    const char* target;
    const char* method;
    const char* mode;
    const char* arguments;
    const char* state;
    const char* objectArgument;
    const char* typeName;
    const char* intArgument;
    const char* floatArgument;
    const char* stringArgument;
    const char* boolArgument;
};
constexpr FieldNames kCurrentNames = {
    "m_OnValue",      "m_SavedGroup",       "m_Calls",
    "m_Target",       "m_MethodName",       "m_Mode",
    "m_Arguments",    "m_CallState",        "m_ObjectArgument",
    "m_ObjectArgumentTypeName",             "m_IntArgument",
    "m_FloatArgument", "m_StringArgument",  "m_BoolArgument"};
constexpr FieldNames kFormerNames = {
    "m_OnValue",  "m_PersistentListeners", "m_Listeners", "instance",       "methodName",
    "mode",       "arguments",             "m_Enabled",   "objectArgument", "objectArgumentAssemblyTypeName",
    "intArgument", "floatArgument",        "stringArgument", "m_BoolArgument"};
const FieldNames* g_Names = &kCurrentNames;

// A reference as stored without file references: the instance ID itself.
struct StoredReference
{
    std::int32_t m_FileID = 0;
    std::int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<$Object>"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

struct StoredArguments
{
    StoredReference objectArgument;
    std::string typeName;
    std::int32_t intArgument = 0;
    float floatArgument = 0.0f;
    std::string stringArgument;
    std::uint8_t boolArgument = 0;
    static const char* GetTypeString() { return "ListenerArguments"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(objectArgument, g_Names->objectArgument);
        transfer.Transfer(typeName, g_Names->typeName);
        transfer.Transfer(intArgument, g_Names->intArgument);
        transfer.Transfer(floatArgument, g_Names->floatArgument);
        transfer.Transfer(stringArgument, g_Names->stringArgument);
        transfer.Transfer(boolArgument, g_Names->boolArgument);
    }
};

struct StoredCall
{
    StoredReference target;
    std::string method;
    std::int32_t mode = 0;
    StoredArguments arguments;
    std::int32_t state = 2;
    static const char* GetTypeString() { return "SavedListenerCall"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(target, g_Names->target);
        transfer.Transfer(method, g_Names->method);
        transfer.Transfer(mode, g_Names->mode);
        transfer.Transfer(arguments, g_Names->arguments);
        transfer.Transfer(state, g_Names->state);
    }
};

struct StoredGroup
{
    std::vector<StoredCall> calls;
    static const char* GetTypeString() { return "SavedListenerGroup"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(calls, g_Names->calls); }
};

struct StoredEvent
{
    StoredGroup group;
    std::string typeName = "IntEvent";
    static const char* GetTypeString() { return "IntEvent"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(group, g_Names->group);
        transfer.Transfer(typeName, "m_TypeName");
    }
};

struct StoredHolder
{
    StoredEvent event;
    template <class T> void Transfer(T& transfer) { transfer.Transfer(event, g_Names->event); }
};

struct StoredComponent
{
    TypeTree tree;
    std::vector<std::uint8_t> bytes;
};

// The four calls: the listener hears the event's value, a stored 42, a
// stored object that is no listener (so null), and nothing from the call
// that is off.
StoredComponent WriteHolder(const FieldNames& names, InstanceID listener, InstanceID other)
{
    g_Names = &names;
    StoredHolder holder;
    StoredCall fromEvent;
    fromEvent.target.m_FileID = listener;
    fromEvent.method = "TakeInt";
    fromEvent.mode = 0;
    StoredCall stored = fromEvent;
    stored.mode = 3;
    stored.arguments.intArgument = 42;
    StoredCall wrongObject = fromEvent;
    wrongObject.method = "TakeListener";
    wrongObject.mode = 2;
    wrongObject.arguments.objectArgument.m_FileID = other;
    wrongObject.arguments.typeName =
        "StoredEventTests.EventListener, MonoTests, Version=1.0.0.0, Culture=neutral, "
        "PublicKeyToken=null";
    StoredCall off = stored;
    off.arguments.intArgument = 99;
    off.state = 0;
    holder.event.group.calls = {fromEvent, stored, wrongObject, off};

    StoredComponent component;
    TypeTreeGenerator generator(component.tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    holder.Transfer(generator);
    generator.TypeTreeEndNode();
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(kTransferNoFlags);
    EXPECT_TRUE(writer.BeginWriting(cacheWriter));
    holder.Transfer(writer);
    EXPECT_TRUE(writer.EndWriting());
    component.bytes.assign(bytes.begin(), bytes.end());
    g_Names = &kCurrentNames;
    return component;
}

template <class W> Object* NewWrapped(W*& wrapper)
{
    Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
    wrapper = ScriptNew<W>();
    SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
    native->SetManagedWrapper(wrapper);
    return native;
}

class StoredEventRead : public EngineValueTest
{
};

TEST_F(StoredEventRead, LoadsUnderCurrentAndFormerNamesAndCallsTheSavedListeners)
{
    EventListener* listener = nullptr;
    OtherObject* other = nullptr;
    Object* listenerNative = NewWrapped(listener);
    Object* otherNative = NewWrapped(other);

    for (const FieldNames* names : {&kCurrentNames, &kFormerNames})
    {
        SCOPED_TRACE(names->group);
        const StoredComponent stored =
            WriteHolder(*names, listenerNative->GetInstanceID(), otherNative->GetInstanceID());
        ScriptingClassPtr klass = ScriptClassOf<EventHolder>();
        TestScriptCache record(klass);
        auto* holder = ScriptNew<EventHolder>();

        dynamic_array<std::uint8_t> stream(kMemTempAlloc);
        stream.assign(stored.bytes.data(), stored.bytes.data() + stored.bytes.size());
        MemoryCacheReader cacheReader(stream);
        ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
        reader.BeginReading(cacheReader, stored.tree.Root(), 0, stream.size());
        reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(reader, holder, klass, record.Get());
        reader.ConvertingReadEndField();
        reader.EndReading();

        ASSERT_NE(nullptr, holder->m_OnValue);
        auto* calls = holder->m_OnValue->m_SavedGroup->m_Calls;
        ASSERT_EQ(4, calls->get_Count());
        EXPECT_EQ(listener, calls->get_Item(0)->m_Target);
        EXPECT_EQ(0, calls->get_Item(3)->m_CallState);
        EXPECT_EQ("StoredEventTests.EventListener, MonoTests",
                  ScriptStringToUTF8(calls->get_Item(2)->m_Arguments->m_ObjectArgumentTypeName))
            << "the arguments were told they were read";

        g_Heard.clear();
        holder->m_OnValue->Invoke(5);
        EXPECT_EQ((std::vector<std::string>{"Int 5", "Int 42", "Listener null"}), g_Heard);
    }
    DestroyObjectNow(otherNative);
    DestroyObjectNow(listenerNative);
}
} // namespace
