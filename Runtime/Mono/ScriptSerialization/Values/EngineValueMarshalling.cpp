/*
 * Copies curve, gradient, rectangle-offset and style values between native variables and the
 * managed objects that wrap them. Both directions first make sure the reference holds an object,
 * then follow the pointer stored inside that object to its native value and assign through it. The
 * public overloads only select the value type; two templates do the work. They differ when no
 * value is wrapped: copying out quietly keeps the caller's value, while copying in reports it.
 */
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptSerialization/Values/WrappedEngineValue.inl"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>
#include <new>

namespace
{
// The object behind the reference, made and stored there when it is null.
ScriptingObjectPtr GetOrCreateEngineValueObject(ScriptingClassPtr klass,
                                                ScriptingObjectPtr* reference)
{
    if (*reference == nullptr)
    {
        // The constructor is what gives the object its native value. Without that call the wrapped
        // pointer would still be null and neither copy would have anything to work on.
        ScriptingObjectPtr created = ScriptingObjectNew(klass);
        ScriptingRunDefaultConstructor(created);
        *reference = created;
    }
    return *reference;
}

template <class T>
void CopyWrappedValueOut(ScriptingClassPtr klass, ScriptingObjectPtr* reference, T& native)
{
    if (const void* wrapped = GetWrappedEngineValue(GetOrCreateEngineValueObject(klass, reference)))
        native = *static_cast<const T*>(wrapped);
}

// Assigns over the value the object already wraps, so the pointer in the object stays the same and
// the object keeps ownership of its value. `native` remains the caller's.
template <class T>
void CopyWrappedValueIn(ScriptingClassPtr klass, const T& native, ScriptingObjectPtr* reference)
{
    ScriptingObjectPtr object = GetOrCreateEngineValueObject(klass, reference);
    void* wrapped = GetWrappedEngineValue(object);
    // The message takes the class name from the object when there is one and falls back to the
    // requested class, so a null object can still be reported.
    ORVIX_CHECK_VOID(wrapped != nullptr, "EngineValueToManaged: the %s object wraps no value",
                     object != nullptr ? ScriptingClassGetName(ScriptingObjectGetClass(object))
                                       : ScriptingClassGetName(klass));
    *static_cast<T*>(wrapped) = native;
}
} // namespace

void* GetWrappedEngineValue(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    void* wrapped = nullptr;
    // The field holds an address, not the value itself: the pointer's bytes are copied out from 16
    // bytes past the object's start, and the caller then dereferences the result.
    std::memcpy(&wrapped, reinterpret_cast<const char*>(object) + kEngineValuePointerOffset,
                sizeof(wrapped));
    return wrapped;
}

// GUIStyleState is instantiated here for creation and destruction but has no copy overload below:
// states inside a style are copied as members of GUIStyle.
template AnimationCurve* CreateWrappedEngineValue<AnimationCurve>(ScriptingObjectPtr);
template Gradient* CreateWrappedEngineValue<Gradient>(ScriptingObjectPtr);
template RectOffset* CreateWrappedEngineValue<RectOffset>(ScriptingObjectPtr);
template GUIStyle* CreateWrappedEngineValue<GUIStyle>(ScriptingObjectPtr);
template GUIStyleState* CreateWrappedEngineValue<GUIStyleState>(ScriptingObjectPtr);
template void DestroyWrappedEngineValue<AnimationCurve>(ScriptingObjectPtr);
template void DestroyWrappedEngineValue<Gradient>(ScriptingObjectPtr);
template void DestroyWrappedEngineValue<RectOffset>(ScriptingObjectPtr);
template void DestroyWrappedEngineValue<GUIStyle>(ScriptingObjectPtr);
template void DestroyWrappedEngineValue<GUIStyleState>(ScriptingObjectPtr);

void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference,
                          AnimationCurve& native)
{
    CopyWrappedValueOut(klass, reference, native);
}

void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference, Gradient& native)
{
    CopyWrappedValueOut(klass, reference, native);
}

void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference,
                          RectOffset& native)
{
    CopyWrappedValueOut(klass, reference, native);
}

void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference, GUIStyle& native)
{
    CopyWrappedValueOut(klass, reference, native);
}

void EngineValueToManaged(ScriptingClassPtr klass, const AnimationCurve& native,
                          ScriptingObjectPtr* reference)
{
    CopyWrappedValueIn(klass, native, reference);
}

void EngineValueToManaged(ScriptingClassPtr klass, const Gradient& native,
                          ScriptingObjectPtr* reference)
{
    CopyWrappedValueIn(klass, native, reference);
}

void EngineValueToManaged(ScriptingClassPtr klass, const RectOffset& native,
                          ScriptingObjectPtr* reference)
{
    CopyWrappedValueIn(klass, native, reference);
}

// The style is copied by plain assignment, so the object receives every member, including the clip
// offset that serialization leaves out, and its own copy of the name string.
void EngineValueToManaged(ScriptingClassPtr klass, const GUIStyle& native,
                          ScriptingObjectPtr* reference)
{
    CopyWrappedValueIn(klass, native, reference);
}
