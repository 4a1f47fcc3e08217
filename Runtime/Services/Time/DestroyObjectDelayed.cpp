/*
 * Queues a one-shot call, bound to the object by instance ID, that runs the checked destroy when
 * its delay has passed.
 */
#include "Runtime/Services/Time/DestroyObjectDelayed.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Time/DelayedCallManager.h"

namespace
{
void DestroyWhenDue(Object* object, void*)
{
    DestroyObjectChecked(object, false);
}
} // namespace

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    ORVIX_CHECK_VOID(calls != nullptr,
                     "DestroyObjectDelayed: there is no delayed-call manager; the object is not "
                     "destroyed");
    const InstanceID id = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
    // With both run bits set, the delay counts from the smaller of the fixed and frame clocks;
    // repeat rate 0 makes it run once.
    calls->CallDelayed(&DestroyWhenDue, id, nullptr, nullptr,
                       kRunFixedStep | kRunAfterUpdate | kCallOnClear, delaySeconds, 0.0f);
}
