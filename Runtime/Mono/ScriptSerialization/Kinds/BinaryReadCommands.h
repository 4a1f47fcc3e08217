// Transfer kinds B and F, the binary readers' commands. They read the
// serialized fields of a managed object in list order from the reader's
// stream, the inverse of the binary writer: kind B in native byte order,
// kind F from data written in the other byte order (every value of 2 bytes
// or more reversed, a packed colour's bytes kept in stream order). Only the
// after-deserialize callbacks run. Main thread or an attached thread.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

class BinaryReader;
class SwappedBinaryReader;
struct ScriptCache;

// Reads the instance's script fields: kind B through the class's list cached
// on the record when there is one; kind F through a list built for this
// transfer and freed after it.
void TransferScriptFields(BinaryReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);
void TransferScriptFields(SwappedBinaryReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);

// The builder of kind B's lists (for the cache).
void BuildBinaryReadCommands(const ScriptCommandBuildState& state,
                             ScriptSerializationCommandList& list, bool isRecursive);
