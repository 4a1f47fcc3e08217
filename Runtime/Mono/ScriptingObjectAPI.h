// Managed objects, strings and arrays as the engine reaches them: one small
// function per operation, each forwarding to the script runtime with the
// engine's null handling. No locks of the engine's; the runtime must be
// started, and a thread other than the main thread attached first.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Objects ----------------------------------------------------------------------

// A new instance with every field zero, no constructor run. Null when the
// allocation raised (out of memory); the exception goes no further.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
// The object's class; the object must not be null.
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
// Runs the parameterless ".ctor" (on the unboxed data of a value type). A
// managed exception thrown by it lands in *exception, which is null
// otherwise; a class without such a constructor is reported.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object,
                                             ScriptingExceptionPtr* exception);
// The same for a non-null object; a thrown exception is logged and goes no
// further. Null does nothing.
void ScriptingRunDefaultConstructor(ScriptingObjectPtr object);
// For a virtual, non-final method the object's class's implementation
// (interface methods through the class's interface table); otherwise the
// method itself. Neither may be null.
ScriptingMethodHandle ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object,
                                                      ScriptingMethodPtr method);
// Where a boxed value type's value lies (just past the object header); the
// box must not be null.
void* ScriptingObjectValueAddress(ScriptingObjectPtr box);
// The same reference typed as an array; no check.
ScriptingArrayPtr ScriptingObjectToArray(ScriptingObjectPtr object);

// Strings ------------------------------------------------------------------------

// From NUL-terminated UTF-8 (the text must not be null).
ScriptingStringPtr ScriptingStringNew(const char* text);
// From exactly `length` UTF-8 bytes.
ScriptingStringPtr ScriptingStringNewLength(const char* bytes, std::size_t length);
// UTF-8 text through the engine's converter; null gives "".
std::string ScriptingStringToUTF8(ScriptingStringPtr string);

// Arrays --------------------------------------------------------------------------

// Every element zero. A negative length raises System.OverflowException into
// the managed caller.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, std::int32_t length);
// The element count; the array must not be null.
std::int32_t ScriptingArrayGetLength(ScriptingArrayPtr array);
// The element count, 0 for null.
std::int32_t GetScriptingArrayLength(ScriptingArrayPtr array);
// array + 32 + index x elementSize, index signed 32-bit. No bounds check:
// callers check first.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, std::int32_t index,
                                   std::size_t elementSize);
// The same for 8-byte elements (references, pointers).
void* ScriptingArrayPtrElementAddress(ScriptingArrayPtr array, std::int32_t index);
void* ScriptingArrayGetElementPtr(ScriptingArrayPtr array, std::int32_t index);
// Stores directly: the collector scans conservatively and needs no notice.
void ScriptingArraySetElementPtr(ScriptingArrayPtr array, std::int32_t index, void* value);
void ScriptingArraySetElementObject(ScriptingArrayPtr array, std::int32_t index,
                                    ScriptingObjectPtr object);
// Rank 1 only (others are reported and give null).
ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int rank);
std::int32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass);
// Bytes one value takes in a field or element (8 for references; value
// types their size without the header); -1 for codes with no value size.
std::int32_t ScriptingClassValueSize(ScriptingClassPtr klass);
// A new System.String array, element i made from strings[i]'s bytes and
// length (embedded NULs kept). Null when the String class cannot be found.
ScriptingArrayPtr StringVectorToScriptArray(const std::vector<std::string>& strings);
