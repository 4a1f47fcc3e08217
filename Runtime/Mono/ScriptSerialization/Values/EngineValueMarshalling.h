// The managed AnimationCurve, Gradient, RectOffset and GUIStyle objects wrap
// a native engine value: their first field (just past the object header)
// points at it, and their parameterless constructor makes it. Script-field
// commands move such values between the managed object and a native copy.
// Any attached thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class AnimationCurve;
class Gradient;
struct GUIStyle;
struct GUIStyleState;
struct RectOffset;

// Where a wrapping object keeps the address of its native value.
inline constexpr std::size_t kEngineValuePointerOffset = 16;

// The value the object wraps; null for a null object and for one whose
// constructor made none.
void* GetWrappedEngineValue(ScriptingObjectPtr object);

// What the classes' Init and Cleanup bindings do: make a value with its
// defaults (label ScriptingNativeRuntime) and make it the object's wrapped
// value; destroy and free the wrapped value (none: nothing) and clear the
// field, so a second clean-up or a later call finds none. For the four types
// above and GUIStyleState; other records instantiate them from
// WrappedEngineValue.inl.
template <class T> T* CreateWrappedEngineValue(ScriptingObjectPtr object);
template <class T> void DestroyWrappedEngineValue(ScriptingObjectPtr object);

// When *reference is null, a new instance of the class, its parameterless
// constructor run (a raised exception is logged and the instance used), is
// stored through the reference first. Then the wrapped value is copied into
// native (left as it is when the object wraps none).
void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference,
                          AnimationCurve& native);
void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference, Gradient& native);
void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference,
                          RectOffset& native);
void ManagedToEngineValue(ScriptingClassPtr klass, ScriptingObjectPtr* reference, GUIStyle& native);

// The same way round: the instance (made the same way when *reference is
// null) gets a copy of native as its wrapped value. An instance that wraps
// no value is reported and left alone.
void EngineValueToManaged(ScriptingClassPtr klass, const AnimationCurve& native,
                          ScriptingObjectPtr* reference);
void EngineValueToManaged(ScriptingClassPtr klass, const Gradient& native,
                          ScriptingObjectPtr* reference);
void EngineValueToManaged(ScriptingClassPtr klass, const RectOffset& native,
                          ScriptingObjectPtr* reference);
void EngineValueToManaged(ScriptingClassPtr klass, const GUIStyle& native,
                          ScriptingObjectPtr* reference);
