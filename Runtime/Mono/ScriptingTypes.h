// The handles through which the engine reaches the script runtime. All are
// owned by the runtime; the engine never frees them (the one exception is
// the heap text of ScriptingTypeGetName, released with ScriptingFree).
#pragma once

#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include <cstdint>

namespace System
{
struct String;
struct Array;
struct Exception;
} // namespace System
struct ScriptField;
struct ScriptType;
struct ScriptImage;
struct ScriptDomain;
struct ScriptThread;
struct ScriptLivenessState;

typedef ScriptField* ScriptingFieldPtr;
typedef const ScriptType* ScriptingTypePtr;
typedef System::String* ScriptingStringPtr;
typedef System::Array* ScriptingArrayPtr;
typedef ScriptImage* ScriptingImagePtr;
typedef ScriptDomain* ScriptingDomainPtr;
typedef ScriptThread* ScriptingThreadPtr;
typedef System::Exception* ScriptingExceptionPtr;
typedef ScriptLivenessState ScriptingLivenessState;

// What bindings receive and return for System.Boolean: any non-zero value is
// true; results are 0 or 1.
typedef std::int32_t ScriptingBool;

// The two-word method reference invocations take: the method, and a second
// word this layer always sets to 0.
struct ScriptingMethodHandle
{
    ScriptingMethodPtr method = nullptr;
    void* reserved = nullptr;

    bool IsNull() const { return method == nullptr; }
};

// Method lookup flags.
enum ScriptingMethodSearchFlags : int
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodParameterless = 4,
    kScriptingMethodThisClassOnly = 8,
};

// Element-type codes of the ECMA-335 standard, as ScriptingTypeGetTypeEnum
// answers them.
enum ScriptingTypeCode : int
{
    kScriptingTypeBoolean = 2,
    kScriptingTypeChar = 3,
    kScriptingTypeI1 = 4,
    kScriptingTypeU1 = 5,
    kScriptingTypeI2 = 6,
    kScriptingTypeU2 = 7,
    kScriptingTypeI4 = 8,
    kScriptingTypeU4 = 9,
    kScriptingTypeI8 = 10,
    kScriptingTypeU8 = 11,
    kScriptingTypeR4 = 12,
    kScriptingTypeR8 = 13,
    kScriptingTypeString = 14,
    kScriptingTypeValueType = 17,
    kScriptingTypeClass = 18,
    kScriptingTypeVar = 19,
    kScriptingTypeGenericInst = 21,
    kScriptingTypeObject = 28,
    kScriptingTypeSzArray = 29,
    kScriptingTypeMVar = 30,
};

// Field and type attribute bits (ECMA-335) that ScriptingFieldGetFlags and
// ScriptingClassGetFlags answer.
enum : std::uint32_t
{
    kScriptingFieldAttrStatic = 0x10,
    kScriptingFieldAttrInitOnly = 0x20,
    kScriptingFieldAttrNotSerialized = 0x80,
    kScriptingTypeAttrInterface = 0x20,
    kScriptingTypeAttrAbstract = 0x80,
    kScriptingTypeAttrSerializable = 0x2000,
};
