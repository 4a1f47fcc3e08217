// What the object model needs of the script runtime: GC handles that keep an
// object's managed wrapper alive, clearing a wrapper's native-object pointer,
// and calling static script methods by name (the run-on-load passes of
// RuntimeInitializeOnLoadManager). The script runtime implements the bridge
// and installs it at its start-up; until then every call that needs it
// reports "not available" and does nothing. Main thread.
#pragma once

#include <cstdint>

// Values owned by the script runtime (Platform/ScriptRuntime); the object
// model only passes them on.
namespace System
{
struct Object;
}
struct ScriptClass;
struct ScriptMethod;
typedef System::Object* ScriptingObjectPtr;
typedef ScriptClass* ScriptingClassPtr;
typedef const ScriptMethod* ScriptingMethodPtr;

class IScriptingObjectBridge
{
public:
    virtual ~IScriptingObjectBridge() = default;

    // A GC handle of the kind that keeps the object alive strongly.
    virtual std::uint32_t NewStrongGCHandle(ScriptingObjectPtr object) = 0;
    virtual void FreeGCHandle(std::uint32_t handle) = 0;
    // Disconnects the wrapper: its instance ID becomes 0, then its
    // native-object pointer null, so scripts see an object that is gone.
    virtual void ClearNativeObjectPointer(ScriptingObjectPtr wrapper) = 0;

    // The managed class, or null when the runtime has none of that name.
    virtual ScriptingClassPtr LookupScriptingClass(const char* assemblyName,
                                                   const char* namespaceName,
                                                   const char* className) = 0;
    // The first method of that name (and parameter count; -1 for any) in the
    // class or its bases, or null.
    virtual ScriptingMethodPtr
    LookupScriptingMethod(ScriptingClassPtr klass, const char* methodName, int parameterCount) = 0;
    // Calls a static method without arguments and drops its result; a managed
    // exception is logged by the runtime and does not propagate.
    virtual void InvokeStaticMethod(ScriptingMethodPtr method) = 0;
};

// Null uninstalls. The bridge is not owned.
void SetScriptingObjectBridge(IScriptingObjectBridge* bridge);
IScriptingObjectBridge* GetScriptingObjectBridge();
