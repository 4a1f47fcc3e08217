/*
 * Invokes managed GUI methods, finding each handle at call time. All but EndGUIFromException come
 * from the scripting manager's common class table; that one is looked up by assembly, namespace,
 * class and method name. A null handle ends the call before anything is invoked.
 */
#include "Runtime/IMGUI/Internal/ManagedGUICalls.h"

#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// The pointer to member picks the table entry, so one check for a missing scripting manager serves
// all the callers, which then need to test just the handle.
ScriptingMethodHandle CommonMethod(ScriptingMethodHandle CommonClassTable::*member)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    return scripting != nullptr ? scripting->GetCommonClasses().*member : ScriptingMethodHandle();
}

void InvokeWithoutArguments(ScriptingMethodHandle CommonClassTable::*member)
{
    const ScriptingMethodHandle method = CommonMethod(member);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.Invoke();
}
} // namespace

bool InvokeEndGUIFromException(ScriptingExceptionPtr exception)
{
    ScriptingInvocation invocation("OrvixEngine.dll", "OrvixEngine", "GUIUtility",
                                   "EndGUIFromException");
    if (invocation.m_Method.IsNull())
        return false;
    invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    return invocation.InvokeReturningBool();
}

void InvokeMakeMasterEventCurrent()
{
    InvokeWithoutArguments(&CommonClassTable::m_MakeMasterEventCurrent);
}

void InvokeSetMouseMoved()
{
    InvokeWithoutArguments(&CommonClassTable::m_SetMouseMoved);
}

void InvokeBeginGUI(int skinMode, int instanceID, int layoutType)
{
    const ScriptingMethodHandle method = CommonMethod(&CommonClassTable::m_BeginGUI);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    // Arguments are positional, so this order has to match the managed signature. All three are
    // ints, and a swapped pair would still compile.
    invocation.Arguments().AddInt(skinMode);
    invocation.Arguments().AddInt(instanceID);
    invocation.Arguments().AddInt(layoutType);
    invocation.Invoke();
}

void InvokeEndGUI(int layoutType)
{
    const ScriptingMethodHandle method = CommonMethod(&CommonClassTable::m_EndGUI);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddInt(layoutType);
    invocation.Invoke();
}
