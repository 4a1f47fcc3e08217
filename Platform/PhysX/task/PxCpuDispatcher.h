// The host's runner of the layer's tasks. A scene hands each task of a step
// to its dispatcher; the dispatcher must call the task's run() and then its
// release(), on any thread, once.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
class PxBaseTask;

class PxCpuDispatcher
{
public:
    // Called on the thread that made the task ready: the one calling
    // PxScene::simulate, or a thread finishing the task before it.
    virtual void submitTask(PxBaseTask& task) = 0;
    // How many threads run submitted tasks besides the ones that wait.
    virtual PxU32 getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() {}
};
} // namespace physx
