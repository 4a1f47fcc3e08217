// Tasks of a step and their continuation. A light task counts references;
// when the count drops to 0 the task goes to its task manager's CPU
// dispatcher, which runs it and then releases it; releasing removes the
// task's reference on its continuation, which so runs after it.
//
// References are counted atomically: any thread may add or remove them.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

#include <atomic>

namespace physx
{
class PxCpuDispatcher;

// Who runs the ready tasks of one scene.
class PxTaskManager
{
public:
    virtual PxCpuDispatcher* getCpuDispatcher() const = 0;

protected:
    virtual ~PxTaskManager() {}
};

class PxBaseTask
{
public:
    constexpr PxBaseTask() : m_eventID(0xFFFF), m_tm(nullptr) {}
    virtual ~PxBaseTask() {}

    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;
    // Called by the dispatcher after run().
    virtual void release() = 0;

    PxTaskManager* getTaskManager() const { return m_tm; }

protected:
    PxU16 m_eventID;
    PxTaskManager* m_tm;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    constexpr PxLightCpuTask() : m_cont(nullptr), m_refCount(0) {}

    // Arms the task: task manager tm, continuation c (may be null; it gains a
    // reference), reference count 1.
    void setContinuation(PxTaskManager& tm, PxBaseTask* c);
    // The same with the continuation's task manager, which must exist.
    void setContinuation(PxBaseTask* c);
    PxBaseTask* getContinuation() const { return m_cont.load(std::memory_order_acquire); }

    void addReference() override;
    // At 0 the task is submitted to its task manager's dispatcher.
    void removeReference() override;
    PxI32 getReference() const override;
    // Removes this task's reference on its continuation.
    void release() override;

protected:
    // Atomic: a task that signals its end from run() may be armed again by
    // the host while the dispatcher's thread is still in its release().
    std::atomic<PxBaseTask*> m_cont;
    std::atomic<PxI32> m_refCount;
};
} // namespace physx
