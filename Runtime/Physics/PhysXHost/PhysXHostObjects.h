// The services the engine hands the 3D physics library: one allocator, one
// error stream and one CPU dispatcher for the process, and the completion
// tasks of the main scene's and the cloth scene's steps. They hold no state
// that depends on start-up order and live until the process ends.
#pragma once

class CompletionTask;
class ErrorStream;
class NovodexAllocator;
class PhysxJobDispatcher;

NovodexAllocator& GetNovodexAllocator();
ErrorStream& GetPhysXErrorStream();
PhysxJobDispatcher& GetPhysxJobDispatcher();
CompletionTask& GetStepCompletionTask();
CompletionTask& GetClothCompletionTask();
