// Transfer kind A: the binary writer's commands. They write the serialized
// fields of a managed object in list order into the writer's stream: values
// in memory byte order, variable-length values after a 32-bit count, zero
// bytes up to a multiple of 4 after values that leave the stream unaligned.
// Only the before-serialize callbacks run. Main thread or an attached thread.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

class BinaryWriter;
struct ScriptCache;

// Writes the instance's script fields (the class's list of this kind, cached
// on the record when there is one).
void TransferScriptFields(BinaryWriter& writer, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);

// The builder of this kind's lists (for the cache).
void BuildBinaryWriteCommands(const ScriptCommandBuildState& state,
                              ScriptSerializationCommandList& list, bool isRecursive);
