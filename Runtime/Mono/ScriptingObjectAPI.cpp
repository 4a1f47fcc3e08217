/*
 * Turns the engine's calls on managed objects, strings and arrays into calls of the script
 * runtime. A managed exception travels through this code as a C++ throw of ZolvacExceptionWrapper:
 * object creation and the constructor call catch it here, while the string and array functions let
 * it pass on to their caller. The pointer and reference element accessors share one address
 * calculation. Building a string array combines the class lookup, the array and string creation
 * and the element store.
 */
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/UTFConversion.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"

#include <memory>

// Objects --------------------------------------------------------------------------

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    // Only a managed exception becomes null here; any other C++ exception still passes through.
    // Callers have to test the result before they use the object.
    try
    {
        return ScriptObjectNew(klass);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        return nullptr;
    }
}

void* ScriptingObjectValueAddress(ScriptingObjectPtr box)
{
    // The cast to char* makes the header size count in bytes. The address points into the box
    // itself, so it is good only as long as the box is alive.
    return reinterpret_cast<char*>(box) + kScriptObjectHeaderSize;
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return object->m_Class;
}

void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object,
                                             ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    // The first search stays within the class itself, so that its own constructor is preferred to
    // one further up the hierarchy.
    ScriptClass* klass = object->m_Class;
    const ScriptMethod* constructor = ScriptClassFindMethod(
        klass, ".ctor", 0, kScriptMethodSearchInstanceOnly | kScriptMethodSearchThisClassOnly);
    // Classes that declare none inherit their base's parameterless constructor.
    if (constructor == nullptr)
        constructor = ScriptClassFindMethod(klass, ".ctor", 0, kScriptMethodSearchInstanceOnly);
    // After this report *exception is still null: null there means that no managed exception was
    // thrown, not that a constructor has run.
    ORVIX_PRECONDITION(constructor != nullptr, ,
                       "ScriptingObjectInvokeDefaultConstructor: %s.%s has no parameterless "
                       "constructor",
                       klass->namespaceName, klass->name);
    // A constructor of a value type works on the bare fields, so it gets the address past the
    // header; a reference type's gets the object itself. Passing the box would let the constructor
    // write over the header.
    void* target =
        klass->isValueType
            ? static_cast<void*>(reinterpret_cast<char*>(object) + kScriptObjectHeaderSize)
            : static_cast<void*>(object);
    try
    {
        constructor->invoker(constructor, target, nullptr);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        *exception = wrapper.GetException();
    }
}

void ScriptingRunDefaultConstructor(ScriptingObjectPtr object)
{
    // ScriptingObjectNew gives null when the allocation fails, so its result can be passed on to
    // this function unchecked.
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectInvokeDefaultConstructor(object, &exception);
    // The log entry is tied to no engine object, and the empty prefix leaves the message as it is.
    if (exception != nullptr)
        LogScriptingException(exception, kInstanceIDNone, "");
}

ScriptingMethodHandle ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object,
                                                      ScriptingMethodPtr method)
{
    return {ScriptResolveVirtualMethod(object, method), nullptr};
}

ScriptingArrayPtr ScriptingObjectToArray(ScriptingObjectPtr object)
{
    return static_cast<ScriptingArrayPtr>(object);
}

// Strings ---------------------------------------------------------------------------

ScriptingStringPtr ScriptingStringNew(const char* text)
{
    return ScriptStringNew(text);
}

ScriptingStringPtr ScriptingStringNewLength(const char* bytes, std::size_t length)
{
    return ScriptStringNewUTF8(bytes, length);
}

std::string ScriptingStringToUTF8(ScriptingStringPtr string)
{
    // Leaving here for an empty string also spares the allocator a request for zero bytes.
    if (string == nullptr || string->GetLength() == 0)
        return std::string();
    // Four bytes per unit always suffice; the block lives only for this call.
    const std::size_t units = static_cast<std::size_t>(string->GetLength());
    // The block has to go back under the label it was allocated with. As the deleter of the
    // unique_ptr this runs on every way out, the failed conversion included.
    auto release = [](char* block) { MemoryFree(block, kMemTempAlloc); };
    // A single UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for
    // its two units. A text of one ASCII letter and one euro sign has 2 units, gets 8 bytes and
    // fills 1 + 3 = 4.
    std::unique_ptr<char, decltype(release)> buffer(
        static_cast<char*>(MemoryAllocate(units * 4, kMemTempAlloc, 16, "", __LINE__)), release);
    ORVIX_CHECK(buffer != nullptr, std::string(), "ScriptingStringToUTF8: no temporary memory");
    std::size_t bytes = 0;
    // A failed conversion gives the same empty text as a null string, so callers cannot tell the
    // two apart.
    if (!ConvertUTF16ToUTF8(reinterpret_cast<const std::uint16_t*>(string->GetChars()), units,
                            buffer.get(), bytes))
        return std::string();
    // The converter's byte count sets the length, so the buffer needs no terminating NUL.
    return std::string(buffer.get(), bytes);
}

// Arrays ------------------------------------------------------------------------------

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, std::int32_t length)
{
    return ScriptArrayNew(elementClass, length);
}

std::int32_t ScriptingArrayGetLength(ScriptingArrayPtr array)
{
    return array->GetLength();
}

std::int32_t GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? array->GetLength() : 0;
}

void* ScriptingArrayElementAddress(ScriptingArrayPtr array, std::int32_t index,
                                   std::size_t elementSize)
{
    return array->GetElementAddress(index, elementSize);
}

void* ScriptingArrayPtrElementAddress(ScriptingArrayPtr array, std::int32_t index)
{
    // With 8-byte pointers the element at index 3 lies 32 + 3 x 8 = 56 bytes after the start of
    // the array.
    return array->GetElementAddress(index, sizeof(void*));
}

void* ScriptingArrayGetElementPtr(ScriptingArrayPtr array, std::int32_t index)
{
    return *static_cast<void**>(ScriptingArrayPtrElementAddress(array, index));
}

void ScriptingArraySetElementPtr(ScriptingArrayPtr array, std::int32_t index, void* value)
{
    *static_cast<void**>(ScriptingArrayPtrElementAddress(array, index)) = value;
}

void ScriptingArraySetElementObject(ScriptingArrayPtr array, std::int32_t index,
                                    ScriptingObjectPtr object)
{
    *static_cast<ScriptingObjectPtr*>(ScriptingArrayPtrElementAddress(array, index)) = object;
}

ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int rank)
{
    return ScriptArrayClassOf(elementClass, rank);
}

std::int32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass)
{
    return arrayClass->elementSize;
}

std::int32_t ScriptingClassValueSize(ScriptingClassPtr klass)
{
    return ScriptClassValueSize(klass);
}

ScriptingArrayPtr StringVectorToScriptArray(const std::vector<std::string>& strings)
{
    ScriptingClassPtr stringClass = FindScriptingClass("mscorlib.dll", "System", "String");
    if (stringClass == nullptr)
        return nullptr;
    // An empty vector gives an array of length 0, so null is left to mean that the class was not
    // found.
    ScriptingArrayPtr array =
        ScriptingArrayNew(stringClass, static_cast<std::int32_t>(strings.size()));
    // Creating a string can start a collection. Each one is stored as soon as it is made, so the
    // array already holds those of the earlier rounds.
    for (std::size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetElementObject(
            array, static_cast<std::int32_t>(i),
            reinterpret_cast<ScriptingObjectPtr>(
                ScriptingStringNewLength(strings[i].data(), strings[i].size())));
    return array;
}
