// Reference counting of light tasks and hand-over to the dispatcher.
#include "Platform/PhysX/task/PxTask.h"

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/task/PxCpuDispatcher.h"

namespace physx
{
void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* c)
{
    m_refCount.store(1, std::memory_order_relaxed);
    m_cont.store(c, std::memory_order_release);
    m_tm = &tm;
    if (c != nullptr)
        c->addReference();
}

void PxLightCpuTask::setContinuation(PxBaseTask* c)
{
    if (c == nullptr || c->getTaskManager() == nullptr)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxLightCpuTask::setContinuation: the continuation has no task manager");
        return;
    }
    setContinuation(*c->getTaskManager(), c);
}

void PxLightCpuTask::addReference()
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

PxI32 PxLightCpuTask::getReference() const
{
    return m_refCount.load(std::memory_order_relaxed);
}

void PxLightCpuTask::removeReference()
{
    // acq_rel: whoever drops the last reference sees every write made before
    // the other references were dropped, and the task runs after them.
    const PxI32 previous = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous != 1)
    {
        if (previous <= 0)
            PXI_REPORT(eINVALID_OPERATION, "PxLightCpuTask::removeReference: %s has no reference left",
                       getName());
        return;
    }
    PxCpuDispatcher* dispatcher = m_tm != nullptr ? m_tm->getCpuDispatcher() : nullptr;
    if (dispatcher == nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxLightCpuTask::removeReference: %s is ready but has no task manager", getName());
        return;
    }
    dispatcher->submitTask(*this);
}

void PxLightCpuTask::release()
{
    // Only read: the task may already be armed again. The continuation may
    // run (and its owner go on) as soon as the reference is gone, so nothing
    // of this task is touched afterwards.
    PxBaseTask* continuation = m_cont.load(std::memory_order_acquire);
    if (continuation != nullptr)
        continuation->removeReference();
}
} // namespace physx
