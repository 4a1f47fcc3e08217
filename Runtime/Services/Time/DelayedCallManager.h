// DelayedCallManager (global manager slot 8): callbacks bound to an object,
// run later by due time on the time manager's clocks. The player loop runs
// the manager several times a frame, each run with a mode that selects which
// queued calls may run at that point (frame start, fixed step, after Update
// and LateUpdate, end of frame, scene load). Script Invoke, coroutine
// resumption, a script's first Start and delayed Destroy all queue here.
//
// Main thread only. Callbacks may queue and cancel calls during a run: a call
// queued during a run waits for a later run, and a removed call is skipped.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"

#include <cstdint>
#include <map>

// Mode bits of a queued call and of a run: a call runs when the two share a
// bit (kCallNotBeforeNextFrame and kCallOnClear are call options only).
enum DelayedCallMode : int
{
    kRunFixedStep = 1 << 0,
    kRunAfterUpdate = 1 << 1,
    kRunFrameStart = 1 << 2,
    kCallNotBeforeNextFrame = 1 << 3,
    kRunOnSceneLoad = 1 << 4,
    kRunEndOfFrame = 1 << 5,
    // When the manager is cleared, the callback still runs on a live object.
    kCallOnClear = 1 << 6,
};

class DelayedCallManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 98;

    // The object is the one the call is bound to (never null when called).
    typedef void (*Callback)(Object* object, void* userData);
    // Frees what the user data owns; runs once per call unless it repeats.
    typedef void (*CleanupFunction)(void* userData);
    // Matches a queued call's user data against the one given to Cancel.
    typedef bool (*UserDataPredicate)(void* queuedUserData, void* givenUserData);

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    ~DelayedCallManager() override;
    int GetClassID() const override { return kClassID; }
    // The queue goes with the manager (the base then clears its table slot).
    void PrepareForDelete() override;

    // Queues callback (object, userData) at delay seconds after the base time:
    // the fixed clock with kRunFixedStep, the smaller of that and the frame
    // clock with kRunAfterUpdate too, else the active clock. A non-zero
    // repeat rate repeats it every repeatRate seconds until cancelled.
    // Ownership of userData passes to the queue, which hands it to cleanup.
    void CallDelayed(Callback callback, InstanceID object, void* userData, CleanupFunction cleanup,
                     int mode, float delay, float repeatRate);
    // Removes the object's calls of callback (those whose user data the
    // predicate accepts, when one is given) and runs their clean-up.
    void CancelCallDelayed(InstanceID object, Callback callback,
                           UserDataPredicate predicate = nullptr, void* userData = nullptr);
    // Removes the object's calls of either callback, running their clean-up.
    void CancelCallDelayedEither(InstanceID object, Callback callback, Callback otherCallback);
    // One run: every due call whose mode shares a bit with runMode.
    virtual void Update(int runMode);
    // Empties the queue: kCallOnClear calls run on live objects, then every
    // clean-up runs.
    void ClearAll();

    std::size_t GetQueuedCallCount() const { return m_CallObjects.size(); }

private:
    struct Record
    {
        double m_Time;
        int m_FrameIndex;
        float m_RepeatRate;
        bool m_Repeat;
        void* m_UserData;
        Callback m_Callback;
        CleanupFunction m_Cleanup;
        InstanceID m_Object;
        int m_Mode;
        int m_TimeStamp;
    };
    // Keyed by due time; equal times keep their queueing order (insert goes
    // after equal keys).
    typedef std::multimap<double, Record, std::less<double>,
                          StlAllocator<std::pair<const double, Record>, kMemManager>>
        Container;
    typedef Container::iterator Iterator;

    // Moves the run's cursor off the record about to be erased.
    void Remove(Iterator it);

    Container m_CallObjects;
    // The record the current run looks at next; end() outside a run.
    Iterator m_NextIterator;
    int m_TimeStamp = 0;
};

// Runs at the start of every pass, before any call: the script layer applies
// there what other threads queued for the main thread. Null uninstalls.
typedef void (*DelayedCallPassHook)();
void SetDelayedCallPassHook(DelayedCallPassHook hook);

// Global manager slot 8; null when the slot is empty.
DelayedCallManager* GetDelayedCallManager();
