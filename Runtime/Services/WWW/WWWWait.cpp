#include "Runtime/Services/WWW/WWWWait.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/WWW/WWW.h"

#include <memory>

namespace
{
struct WWWWaitRecord
{
    WWW* request;
    WWWWaitResumeFunction resume;
    void* userData;
    WWWWaitCleanupFunction cleanup;
};

void EndWWWWait(void* userData)
{
    std::unique_ptr<WWWWaitRecord> record(static_cast<WWWWaitRecord*>(userData));
    if (record->request != nullptr)
        record->request->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
}

bool IsThisWWWWait(void* queuedUserData, void* givenUserData)
{
    return queuedUserData == givenUserData;
}

// The waits handed this user data (any, when the given one is null).
bool IsWWWWaitWithUserData(void* queuedUserData, void* givenUserData)
{
    return givenUserData == nullptr ||
           static_cast<WWWWaitRecord*>(queuedUserData)->userData == givenUserData;
}

void CheckWWWWait(Object* behaviour, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->request != nullptr && !record->request->IsDone())
        return;
    // The resume may end this wait itself (the record goes with it), so
    // nothing of the record is read afterwards.
    const InstanceID behaviourID = behaviour->GetInstanceID();
    record->resume(behaviour, record->userData);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviourID, &CheckWWWWait, &IsThisWWWWait, record);
}
} // namespace

void ScheduleWWWWait(WWW* request, WWWWaitResumeFunction resume, Object* behaviour,
                     void* userData, WWWWaitCleanupFunction cleanup)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (resume == nullptr || calls == nullptr)
    {
        OrvixReportCheckFailure(__FILE__, __LINE__, "ScheduleWWWWait: %s; the wait is dropped",
                                resume == nullptr ? "no resume function"
                                                  : "there is no delayed-call manager");
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    if (request != nullptr)
        request->AddRef();
    auto record = std::make_unique<WWWWaitRecord>(WWWWaitRecord{request, resume, userData, cleanup});
    // The checker runs on every pass after Update, from the next frame on,
    // until it ends the wait (repeat rate -1: due again on the next pass).
    calls->CallDelayed(&CheckWWWWait, behaviour != nullptr ? behaviour->GetInstanceID() : 0,
                       record.release(), &EndWWWWait, kRunAfterUpdate | kCallNotBeforeNextFrame,
                       0.0f, -1.0f);
}

void CancelWWWWaits(InstanceID behaviour, void* userData)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour, &CheckWWWWait, &IsWWWWaitWithUserData, userData);
}
