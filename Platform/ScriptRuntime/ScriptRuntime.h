// The script runtime: runs the script layer (C++ written to the managed
// object model) over the bdwgc collector and supplies its base library.
//
// Capabilities:
//   [X] metadata: images, classes, fields, methods, attributes, lookup by name
//   [X] objects, strings (UTF-16), one-dimensional arrays, boxing, type tests
//   [X] virtual and interface dispatch through per-class vtables
//   [X] static constructors, run once on first use
//   [X] managed exceptions as C++ exceptions (ZolvacExceptionWrapper)
//   [X] delegates with invocation lists; GC handles (weak, normal, pinned)
//   [X] asynchronous delegate calls (BeginInvoke/EndInvoke), a worker thread
//       per call; the runtime's stop waits up to 2 s for running ones
//   [ ] native entry points for delegates: Marshal.GetFunctionPointerForDelegate
//       raises NotSupportedException ("Cannot marshal type '...'." for a
//       signature native code cannot take)
//   [X] finalisers, run on the runtime's finaliser thread
//   [X] collected-object checks (on in debug builds): an object used after
//       the collector found it dead raises at virtual and interface calls
//       and is refused a GC handle, until new objects reuse its memory
//   [X] binding registry (InternalCalls.h); reachability passes (ScriptLiveness.h)
//   [ ] multi-dimensional arrays: ScriptArrayClassOf reports rank > 1, null
//   [X] monitors through the lock word (Monitor, ScriptLock, Wait/Pulse)
//   [X] files and folders (System.IO, on the C library), memory streams, the
//       binary formatter ([Serializable] classes, numbers, texts, arrays and
//       List<T>) and the XML serializer (fields and read-write properties)
//   [ ] other base-library collections (Dictionary, HashSet, ...): the binary
//       formatter refuses them (SerializationException); the XML serializer
//       treats them as records of their public members
//   [X] stack traces: the raising function, then every script method entered
//       through a virtual or interface call or by name (reflection,
//       messages); direct C++ calls of non-virtual methods add no frame
//   [ ] reachability passes do not suspend other attached threads; they
//       only hold the collector off (see ScriptLiveness.h)
//
// Threads: the thread that starts the runtime is attached; any other thread
// attaches (ScriptThreadAttach) before it touches managed objects, and keeps
// managed references only on its stack, in managed objects or behind GC
// handles: native heap memory is not scanned.
#pragma once

#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdint>

struct ScriptDomain;
struct ScriptThread;
namespace System
{
struct Object;
}

// Starts the collector (once per process), builds and links every registered
// class, and starts the finaliser thread; the calling thread is attached.
// Call on the process's main thread. Starting a started runtime does
// nothing. False, with a report, when a class registration is broken.
bool ScriptRuntimeStart(const char* rootDomainName);
// Stops the finaliser thread. Metadata and objects stay; a later start only
// restarts the thread. Engine shut-down (the shut-down callbacks) then frees
// the metadata tables of a stopped runtime, which cannot start again.
void ScriptRuntimeStop();
// For the engine's shut-down, before the stop: runs the finaliser of every
// object that still has one, reachable or not, and waits for them (on the
// finaliser thread, or inline from it or on a stopped runtime). What those
// finalisers release (native buffers of script objects) would otherwise
// outlive the engine. Such objects must not be used afterwards.
void ScriptRuntimeFinalizeAll();
bool ScriptRuntimeIsStarted();

// The single domain.
ScriptDomain* ScriptDomainGet();
const char* ScriptDomainGetName(const ScriptDomain* domain);

// The calling thread's runtime thread, or null when it is not attached.
ScriptThread* ScriptThreadCurrent();
// Attaches the calling thread (registers it with the collector); a thread
// attached already gets its record back.
ScriptThread* ScriptThreadAttach(ScriptDomain* domain);
// Detaches the calling thread; `thread` must be its own record. The thread
// that started the runtime stays attached.
void ScriptThreadDetach(ScriptThread* thread);

// A full collection.
void ScriptGCCollect();
// Collections the collector has run so far.
std::uint64_t ScriptGCCollectionCount();
// Heap bytes in use: the heap's size less its free bytes.
std::uint64_t ScriptGCHeapBytesInUse();
// Runs the finalisers of every object found unreachable so far and waits for
// them (on the finaliser thread, or inline when called from it).
void ScriptGCWaitForPendingFinalizers();
ThreadId ScriptGetFinalizerThreadID();
// GC.SuppressFinalize: the object's finaliser will not run (an object whose
// class has none, or null, is left alone).
void ScriptGCSuppressFinalize(System::Object* object);

// Frees a heap buffer the runtime handed out (ScriptTypeGetName).
void ScriptRuntimeFree(void* buffer);
