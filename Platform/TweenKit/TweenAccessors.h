// Where a tween reads and writes a named property of a script object. Each
// (class, name) is resolved once: first among the typed accessors the script
// layer registers (a float, 2, 3 or 4 floats, or a rotation as Euler angles
// in degrees), then among the class's public instance fields of a float or
// of a value type of 2-4 floats (through the runtime's field offsets), or of
// a string (a text property). Steps call the resolved accessor: no
// reflection or boxing; a text step allocates only when its shown text
// changes.
//
// Registration and lookups are main-thread only (script registration time
// and the kit's update); the registry is native memory and holds no managed
// references.
#pragma once

#include <cstdint>

namespace System
{
struct Object;
struct String;
} // namespace System
struct ScriptClass;

namespace TweenKit
{
// Reads the property's components into `values`; false when the target can
// no longer be read (its engine object is gone).
typedef bool (*TweenGetter)(System::Object* target, float* values);
// Writes `values`; false when the target can no longer be written.
typedef bool (*TweenSetter)(System::Object* target, const float* values);

struct TweenAccessor
{
    const ScriptClass* klass = nullptr;
    // Owned by the registry.
    const char* name = "";
    std::int32_t componentCount = 0;
    // Euler angles in degrees, written as a rotation.
    bool isRotation = false;
    // A string field (componentCount 0): at fraction f of the change it shows
    // the end text's first round(f x length) characters, then the start
    // text's characters after that position.
    bool isText = false;
    TweenGetter get = nullptr;
    TweenSetter set = nullptr;
    // A field's byte offset (header included); -1 for typed accessors.
    std::int32_t fieldOffset = -1;

    bool Read(System::Object* target, float* values) const;
    bool Write(System::Object* target, const float* values) const;
    // Text properties only: the field's string (null as it is) and its
    // replacement.
    System::String* ReadText(System::Object* target) const;
    void WriteText(System::Object* target, System::String* text) const;
};

struct TweenAccessors
{
    // A typed property of `klass` and its subclasses; a later registration
    // of the same (class, name) replaces the earlier one. False, with a
    // report, for a component count outside 1-4 or a missing function.
    static bool Register(ScriptClass* klass, const char* name, std::int32_t componentCount,
                         TweenGetter get, TweenSetter set);
    // A rotation: three Euler angles in degrees.
    static bool RegisterRotation(ScriptClass* klass, const char* name, TweenGetter get,
                                 TweenSetter set);
    // The accessor of `name` on instances of `klass`; null when there is none
    // (the first miss of each (class, name) logs one warning).
    static const TweenAccessor* Resolve(ScriptClass* klass, const char* name);
};
} // namespace TweenKit
