// Transfer kind D: the type-tree generator's commands. They describe a
// script's serialized fields as type-tree nodes, in list order, the layout
// kind A writes: names, type names, byte sizes, meta flags (every script
// field carries kMetaFlagScriptField), versions and align marks. No
// callback runs and no field value is read, but a null nested class field
// of a live instance receives a new constructed instance. Main thread or an
// attached thread.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <cstdint>

class TypeTreeGenerator;
struct ScriptCache;

// Adds the instance's script fields under the generator's current node (the
// class's list of this kind, cached on the record when there is one).
void TransferScriptFields(TypeTreeGenerator& generator, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);

// The builder of this kind's lists (for the cache).
void BuildTypeTreeCommands(const ScriptCommandBuildState& state,
                           ScriptSerializationCommandList& list, bool isRecursive);

// A "string" node: "Array" (meta flags kMetaFlagNotEditable) of "data"
// "char", aligned inside the string node.
void DescribeScriptStringNode(TypeTreeGenerator& generator, const char* name,
                              std::uint32_t metaFlags);
