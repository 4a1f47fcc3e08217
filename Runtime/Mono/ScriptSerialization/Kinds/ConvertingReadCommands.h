// Transfer kind E, the converting reader's commands. They read a script
// object's fields through the type tree stored with the data, which may
// describe an older layout of the class: each field is found by name (or a
// former name the reader's table allows), a stored value of another type is
// converted when a conversion is registered, and a field the data lacks
// keeps its value. Only the after-deserialize callbacks run. Main thread or
// an attached thread.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

class ConvertingReader;
struct ScriptCache;

// Reads the instance's script fields from the children of the reader's
// current stored node (the class's list cached on the record when there is
// one).
void TransferScriptFields(ConvertingReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);

// The builder of this kind's lists (for the cache).
void BuildConvertingReadCommands(const ScriptCommandBuildState& state,
                                 ScriptSerializationCommandList& list, bool isRecursive);
