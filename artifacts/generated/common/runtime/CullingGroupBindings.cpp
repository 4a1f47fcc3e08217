// Native bodies of OrvixEngine.CullingGroup: the managed group keeps the
// address of its engine group in its first field. Dispose runs on the main
// thread; FinalizerFailure on the finaliser thread, which is why it warns.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstring>

namespace
{
void CullingGroupDisposeBody(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    DestroyCullingGroup(static_cast<CullingGroup*>(GetWrappedEngineValue(self)));
    void* none = nullptr;
    std::memcpy(reinterpret_cast<char*>(self) + kEngineValuePointerOffset, &none, sizeof(none));
}

void CullingGroupFinalizerFailureBody(ScriptingObjectPtr self)
{
    ReportLogMessage("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                     "This will likely result in a crash.",
                     0, "", __LINE__, kLogModeError, 0);
    CullingGroupDisposeBody(self);
}

void Register_OrvixEngine_CullingGroup_Dispose()
{
    AddInternalCall("OrvixEngine.CullingGroup::Dispose", reinterpret_cast<const void*>(&CullingGroupDisposeBody));
}
void Register_OrvixEngine_CullingGroup_FinalizerFailure()
{
    AddInternalCall("OrvixEngine.CullingGroup::FinalizerFailure",
                    reinterpret_cast<const void*>(&CullingGroupFinalizerFailureBody));
}

const ScriptBindingRegistrationFunction kCullingGroupBindings[] = {
    &Register_OrvixEngine_CullingGroup_Dispose,
    &Register_OrvixEngine_CullingGroup_FinalizerFailure,
};
const ScriptBindingRegistrationList s_CullingGroupBindings(kCullingGroupBindings);
} // namespace
