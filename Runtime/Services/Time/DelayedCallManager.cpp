/*
 * Queues callbacks by due time and runs them from Update, once their time and frame have come and
 * the run mode matches. CallDelayed adds a record and takes charge of its user data; the clean-up
 * function, if there is one, runs when the record finishes, is cancelled, is cleared or has lost
 * its object. Callbacks may change the queue during a run, so Update walks with a shared cursor,
 * m_NextIterator, which Remove and ClearAll keep valid. A run stamp keeps new calls out of the run
 * that queued them.
 */
#include "Runtime/Services/Time/DelayedCallManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

// The cursor rests at end() whenever no run is under way. m_CallObjects has to be constructed
// before it.
DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextIterator(m_CallObjects.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
    // Normally emptied by PrepareForDelete; the user data is still owned here
    // if it was not.
    ClearAll();
}

void DelayedCallManager::PrepareForDelete()
{
    // Clearing runs callbacks and clean-ups that may use this manager, so it comes before the base
    // class teardown.
    ClearAll();
    GlobalGameManager::PrepareForDelete();
}

void DelayedCallManager::CallDelayed(Callback callback, InstanceID object, void* userData,
                                     CleanupFunction cleanup, int mode, float delay,
                                     float repeatRate)
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
    {
        OrvixReportCheckFailure(__FILE__, __LINE__,
                                "CallDelayed: there is no time manager; the call is dropped");
        // The user data was handed over with the call, so it is released even though nothing gets
        // queued.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }

    // Starts at the maximum so that std::min below can pick the earlier clock. With fixed time
    // 1.98, frame time 2.00 and both bits set, the base is 1.98 and a delay of 0.5 falls due at
    // 2.48.
    double baseTime = std::numeric_limits<double>::max();
    if ((mode & kRunFixedStep) != 0)
        baseTime = time->GetFixedTime().m_CurFrameTime;
    if ((mode & kRunAfterUpdate) != 0)
        baseTime = std::min(baseTime, time->GetFrameTime().m_CurFrameTime);
    if ((mode & (kRunFixedStep | kRunAfterUpdate)) == 0)
        baseTime = time->GetCurTime();

    Record record;
    record.m_Time = static_cast<double>(delay) + baseTime;
    // Queued in frame 10, the call waits for frame 11 at the earliest; -1 sets no frame limit.
    record.m_FrameIndex = (mode & kCallNotBeforeNextFrame) != 0 ? time->GetFrameCount() + 1 : -1;
    record.m_RepeatRate = repeatRate;
    record.m_Repeat = repeatRate != 0.0f;
    record.m_UserData = userData;
    record.m_Callback = callback;
    record.m_Cleanup = cleanup;
    record.m_Object = object;
    record.m_Mode = mode;
    // Stamped with the current run, so a run never runs what it queued.
    record.m_TimeStamp = m_TimeStamp;
    m_CallObjects.insert(std::make_pair(record.m_Time, record));
}

void DelayedCallManager::Remove(Iterator it)
{
    // Has to happen before the erase: an iterator to an erased element cannot be advanced, and
    // Update continues from this cursor.
    if (it == m_NextIterator)
        ++m_NextIterator;
    m_CallObjects.erase(it);
}

namespace
{
DelayedCallPassHook s_DelayedCallPassHook = nullptr;
} // namespace

// There is one hook; a new one replaces the old and null turns it off.
void SetDelayedCallPassHook(DelayedCallPassHook hook)
{
    s_DelayedCallPassHook = hook;
}

void DelayedCallManager::Update(int runMode)
{
    if (s_DelayedCallPassHook != nullptr)
        s_DelayedCallPassHook();
    const TimeManager* time = GetTimeManager();
    ORVIX_CHECK_VOID(time != nullptr, "DelayedCallManager::Update: there is no time manager");
    const double now = time->GetCurTime();
    const int frame = time->GetFrameCount();
    // Raised before any callback runs, so that records queued by callbacks carry this run's stamp
    // and are passed over.
    ++m_TimeStamp;
    const int runStamp = m_TimeStamp;

    Iterator it = m_CallObjects.begin();
    // Relies on the container being ordered by due time: the first record that is not due ends the
    // run.
    while (it != m_CallObjects.end() && it->first <= now)
    {
        // Callbacks may remove any record; Remove keeps the cursor valid.
        m_NextIterator = std::next(it);
        const Record& record = it->second;
        // A due record that fails one of these tests stays queued for a later run.
        const bool runs = (record.m_Mode & runMode) != 0 && record.m_TimeStamp != runStamp &&
                          frame >= record.m_FrameIndex;
        if (runs)
        {
            // A copy, because Remove destroys the record that the reference points into before the
            // callback and clean-up use it.
            const Record call = record;
            Object* object = DereferencePPtr(call.m_Object);
            // The object no longer exists: the callback is skipped, but the user data still has to
            // be released.
            if (object == nullptr)
            {
                Remove(it);
                if (call.m_Cleanup != nullptr)
                    call.m_Cleanup(call.m_UserData);
            }
            else if (call.m_Repeat)
            {
                Record next = call;
                // Counted from the due time, not from now, so late runs do not add up: due at 2.0
                // with rate 0.5 and run at 2.1, the next is 2.5.
                next.m_Time = call.m_Time + call.m_RepeatRate;
                if ((call.m_Mode & kCallNotBeforeNextFrame) != 0)
                    next.m_FrameIndex = frame + 1;
                // A rate too small to move the due time would meet this
                // record again in this run, forever; it waits for the next.
                if (!(next.m_Time > call.m_Time))
                    next.m_TimeStamp = runStamp;
                // The next occurrence is queued before the callback, so a callback that cancels
                // itself finds it. The user data passes to that record, hence no clean-up here.
                m_CallObjects.insert(std::make_pair(next.m_Time, next));
                Remove(it);
                call.m_Callback(object, call.m_UserData);
            }
            else
            {
                // Taken out first, so a cancel or clear from inside the callback cannot clean up
                // the same user data a second time.
                Remove(it);
                call.m_Callback(object, call.m_UserData);
                if (call.m_Cleanup != nullptr)
                    call.m_Cleanup(call.m_UserData);
            }
        }
        // Read only now, because callbacks may have moved the cursor past removed records, or to
        // the end through ClearAll.
        it = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

void DelayedCallManager::CancelCallDelayed(InstanceID object, Callback callback,
                                           UserDataPredicate predicate, void* userData)
{
    // Removed first, cleaned up afterwards: a clean-up may itself change the
    // queue.
    dynamic_array<Record> removed(GetMemoryLabel());
    for (Iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        const Record& record = it->second;
        // All three have to match; a null predicate accepts any user data.
        const bool matches = record.m_Object == object && record.m_Callback == callback &&
                             (predicate == nullptr || predicate(record.m_UserData, userData));
        Iterator next = std::next(it);
        if (matches)
        {
            removed.push_back(record);
            Remove(it);
        }
        it = next;
    }
    for (const Record& record : removed)
    {
        if (record.m_Cleanup != nullptr)
            record.m_Cleanup(record.m_UserData);
    }
}

// Drops the object's calls to either callback in one pass, whatever their user data, with
// clean-ups again held back until the walk is over.
void DelayedCallManager::CancelCallDelayedEither(InstanceID object, Callback callback,
                                                 Callback otherCallback)
{
    dynamic_array<Record> removed(GetMemoryLabel());
    for (Iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        const Record& record = it->second;
        Iterator next = std::next(it);
        if (record.m_Object == object &&
            (record.m_Callback == callback || record.m_Callback == otherCallback))
        {
            removed.push_back(record);
            Remove(it);
        }
        it = next;
    }
    for (const Record& record : removed)
    {
        if (record.m_Cleanup != nullptr)
            record.m_Cleanup(record.m_UserData);
    }
}

void DelayedCallManager::ClearAll()
{
    // The records are taken out before any callback runs: a delayed destroy
    // taking effect here cancels calls of its object, and calls queued now
    // are cleared by the next pass.
    while (!m_CallObjects.empty())
    {
        Container records;
        records.swap(m_CallObjects);
        // After the swap the old cursor no longer belongs to this container. Update, if it is the
        // caller further up, then finds the end and stops.
        m_NextIterator = m_CallObjects.end();
        for (const auto& [dueTime, record] : records)
        {
            // Such calls run now even if they are not yet due, provided their object still exists;
            // the clean-up follows either way.
            if ((record.m_Mode & kCallOnClear) != 0)
            {
                if (Object* object = DereferencePPtr(record.m_Object))
                    record.m_Callback(object, record.m_UserData);
            }
            if (record.m_Cleanup != nullptr)
                record.m_Cleanup(record.m_UserData);
        }
    }
    m_NextIterator = m_CallObjects.end();
}

// Nothing is cached here: each call looks in the manager slot again.
DelayedCallManager* GetDelayedCallManager()
{
    return GetGlobalManagerAs<DelayedCallManager>(kManagerDelayedCallManager);
}
