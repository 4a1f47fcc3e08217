/*
 * Lets the object model reach the script runtime through an interface, without calling the
 * scripting API itself. One object without fields implements the interface and hands its calls on;
 * installing publishes its address and uninstalling withdraws it.
 */
#include "Runtime/Mono/ScriptingObjectBridgeRuntime.h"

#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
class RuntimeScriptingObjectBridge final : public IScriptingObjectBridge
{
public:
    std::uint32_t NewStrongGCHandle(ScriptingObjectPtr object) override
    {
        // The handle made here is a pinned one, so the object is also kept from moving, which is
        // more than the name asks for.
        return ScriptingGCHandleNew(object);
    }
    void FreeGCHandle(std::uint32_t handle) override { ScriptingGCHandleFree(handle); }
    void ClearNativeObjectPointer(ScriptingObjectPtr wrapper) override
    {
        ClearScriptingWrapperNativeObject(wrapper);
    }

    ScriptingClassPtr LookupScriptingClass(const char* assemblyName, const char* namespaceName,
                                           const char* className) override
    {
        return FindScriptingClass(assemblyName, namespaceName, className);
    }
    ScriptingMethodPtr LookupScriptingMethod(ScriptingClassPtr klass, const char* methodName,
                                             int parameterCount) override
    {
        // Only the method pointer leaves the handle. InvokeStaticMethod takes such a pointer and
        // tests it for null.
        return ScriptingClassFindMethod(klass, methodName, parameterCount).method;
    }
    void InvokeStaticMethod(ScriptingMethodPtr method) override
    {
        ORVIX_CHECK_VOID(method != nullptr, "InvokeStaticMethod: null method");
        // The null check has to come first, because this one already reads the method. The
        // invocation below supplies neither a target object nor arguments.
        ORVIX_CHECK_VOID(!ScriptingMethodIsInstance(method) &&
                             ScriptingMethodGetParamCount(method) == 0,
                         "InvokeStaticMethod: %s.%s is not a static method without parameters",
                         method->klass->name, method->name);
        ScriptingInvocationNoArgs invocation(ScriptingMethodToHandle(method));
        invocation.Invoke();
    }
};

// Static storage keeps the published address valid between installing and uninstalling.
RuntimeScriptingObjectBridge s_Bridge;
} // namespace

void InstallScriptingObjectBridge()
{
    SetScriptingObjectBridge(&s_Bridge);
}

void UninstallScriptingObjectBridge()
{
    // A different bridge that was set in the meantime stays in place.
    if (GetScriptingObjectBridge() == &s_Bridge)
        SetScriptingObjectBridge(nullptr);
}
