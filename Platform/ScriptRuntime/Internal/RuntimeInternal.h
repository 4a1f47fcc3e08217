// What the runtime's .cpp files share: the runtime heap for metadata, the
// metadata lock, the build and link steps run at start-up, and the thread
// set-up of the collector.
#pragma once

#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

class Mutex;
class ZolvacExceptionWrapper;

// Zeroed memory the collector scans but never frees: metadata records made
// at run time, so that managed references cached in them stay visible.
void* ScriptHeapAllocateUncollectable(std::size_t bytes);
template <class T> T* ScriptHeapNewArray(std::size_t count)
{
    void* memory = ScriptHeapAllocateUncollectable(sizeof(T) * (count == 0 ? 1 : count));
    T* items = static_cast<T*>(memory);
    for (std::size_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(items + i)) T();
    return items;
}

// Guards the class maps, linking and class registration after start.
Mutex& ScriptMetadataLock();
// Builds every registered class, then links them all. False when a class is
// broken (each fault reported).
bool ScriptMetadataBuildAndLink();
bool ScriptMetadataIsLinked();
// Engine shut-down: frees the class maps and lookup tables. Class records and
// images stay valid, but no class is found by name any more.
void ScriptMetadataRelease();
// Every linked class whose registration gave static fields, for the
// reachability passes.
void ScriptMetadataForEachStaticField(void (*visit)(const ScriptField& field, void* userData),
                                      void* userData);
// True when the word is the address of a class record of this runtime.
bool ScriptIsClassRecord(const void* word);

// "Namespace.Name" (ScriptTypeGetName of the class) as a standard string.
std::string ScriptClassFullName(const ScriptClass* klass);
// The full name, or for a class never registered its C++ type name.
std::string ScriptNativeClassName(const ScriptClass* klass);

// Called before the collector is used from a thread: a thread that never
// attached is reported by name and attached (and detached when it ends), so
// its stack is scanned instead of the collector aborting.
void ScriptThreadAttachImplicitly(const char* what);
inline void ScriptRequireAttachedThread(const char* what)
{
    if (ScriptThreadCurrent() == nullptr) [[unlikely]]
        ScriptThreadAttachImplicitly(what);
}
// Frees the calling thread's thread-static values (ThreadStatic.h); run as
// it detaches.
void ScriptThreadStaticsRelease();

// Collected-object checks (ScriptSetCollectedObjectChecks): while they are
// on, every new object is marked as the collector marks survivors, so an
// object that is not marked was found unreachable by the last collection.
extern std::atomic<bool> g_ScriptCollectedChecks;
void ScriptMarkAllocated(void* memory);
inline void ScriptNoteAllocation(void* memory)
{
    if (g_ScriptCollectedChecks.load(std::memory_order_relaxed)) [[unlikely]]
        ScriptMarkAllocated(memory);
}

// An exception that escaped script code on a thread the runtime started
// (Thread.Start, an asynchronous delegate call): the domain's
// UnhandledException handlers hear it, else it is reported.
void ScriptReportEscapedThreadException(const ZolvacExceptionWrapper& escaped);

// Makes the exception objects raised without allocating (out of memory).
void ScriptPrepareRuntimeExceptions();

// Called by ScriptObjectNew for classes that override Finalize.
void ScriptRegisterFinalizer(System::Object* object);
