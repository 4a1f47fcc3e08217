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
