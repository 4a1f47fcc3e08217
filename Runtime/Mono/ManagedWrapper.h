// The managed objects that scripts see for native engine objects: made once
// per object, of the managed class of the object's class (or of its nearest
// base class that has one), and bound under the object registry lock so two
// threads never give one object two wrappers. The object holds its wrapper
// by a GC handle and cuts it when it dies (Object::SetManagedWrapper).
// Main thread, or an attached thread for the locked lookups.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Object;

// Transfer flag: answer only objects already in memory, never load.
inline constexpr int kInstanceIDLookupNoLoading = 0x800000;

// Null for null; the object's wrapper, made and connected when it has none.
// A MonoBehaviour without a wrapper gives null (its wrapper is its script
// instance, made elsewhere), as does a class with no managed class.
ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object);
// Binds the managed object as the object's wrapper unless it has one; the
// wrapper in effect.
ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object* object);
// A new managed object of the first managed class found for the class ID or
// its bases (no constructor runs); null when there is none.
ScriptingObjectPtr CreateScriptingWrapperObjectForClassID(int classID);
// A new managed object without constructor call; null for a null class.
ScriptingObjectPtr ScriptingObjectNewOrNull(ScriptingClassPtr klass);

// The wrapper of the object with that ID: 0 gives null; without
// kInstanceIDLookupNoLoading the object is loaded when needed, with it only
// objects already in memory are answered. The class plays no part.
ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, ScriptingClassPtr klass,
                                               int flags);
ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID);

// For native records that are not engine objects: the managed object their
// GC handle holds, else a new one of the class whose first field holds the
// record's address, kept by a new handle in the slot.
ScriptingObjectPtr GetOrCreateTrackedWrapper(std::uint32_t& gcHandleSlot, void* record,
                                             ScriptingClassPtr klass);
// Such a wrapper's record (its first field), or null; null is ignored.
void* GetTrackedWrapperRecord(ScriptingObjectPtr wrapper);
void SetTrackedWrapperRecord(ScriptingObjectPtr wrapper, void* record);
// The other half: when the record goes away, its wrapper's first field
// becomes null, so the wrapper's bindings see an unbound object. (An engine
// object's wrapper is cut with ClearScriptingWrapperNativeObject instead;
// its fields lie elsewhere.)
void ClearTrackedWrapperRecord(ScriptingObjectPtr wrapper);
