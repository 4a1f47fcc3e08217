// Reachability passes over the managed heap: which objects of a class (or of
// its subclasses) are reachable from the static fields of the registered
// classes and from roots the caller gives. The unused-asset collector is the
// one user. Objects are scanned conservatively, word by word, as the
// collector itself does.
//
// The pass holds the collector off for its duration (no object is freed or
// reused while it runs). It does not suspend other attached threads: run it
// on the main thread while no other thread runs script code.
#pragma once

namespace System
{
struct Object;
}
struct ScriptClass;
struct ScriptLivenessState;

typedef void (*ScriptLivenessFoundCallback)(System::Object** objects, int count, void* userData);
typedef void (*ScriptLivenessWorldCallback)();

// Calls beforeStop, then starts the pass. maxObjectCount sizes the report
// batches (at least 1000). Null callbacks are allowed.
ScriptLivenessState* ScriptLivenessBegin(ScriptClass* filterClass, int maxObjectCount,
                                         ScriptLivenessFoundCallback found, void* userData,
                                         ScriptLivenessWorldCallback afterRestart,
                                         ScriptLivenessWorldCallback beforeStop);
// Marks and reports what the registered static fields reach.
void ScriptLivenessFromStatics(ScriptLivenessState* state);
// Marks and reports what one object reaches (the object included).
void ScriptLivenessFromRoot(System::Object* root, ScriptLivenessState* state);
// Reports the last batch, lets the collector run again, calls afterRestart
// and frees the state.
void ScriptLivenessEnd(ScriptLivenessState* state);
