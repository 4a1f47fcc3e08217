// Running command lists against managed objects, and the helpers every
// kind's commands share. Runs on the transfer's thread, which must be the
// main thread or attached to the script runtime; targets hold managed
// references and live on that thread's stack.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCommands.h"

// Calls each command of [begin, end) in order with the context {target,
// cursor, transfer}; a nested command takes its sub-commands out of the
// range and runs them itself.
void RunScriptSerializationCommands(const ScriptSerializationCommand* begin,
                                    const ScriptSerializationCommand* end, void* transfer,
                                    const ScriptTransferTarget& target);
inline void RunScriptSerializationCommands(const ScriptSerializationCommandList& list,
                                           void* transfer, const ScriptTransferTarget& target)
{
    RunScriptSerializationCommands(list.commands.begin(), list.commands.end(), transfer, target);
}

// The nested command's sub-commands (taken from the context's cursor), run
// against the nested target with the same transfer. Once per element for
// arrays of serializable classes: take the range once with
// TakeNestedCommands, then run it per element.
struct ScriptCommandRange
{
    const ScriptSerializationCommand* begin = nullptr;
    const ScriptSerializationCommand* end = nullptr;
};
ScriptCommandRange TakeNestedCommands(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context);
inline void RunNestedCommands(const ScriptCommandRange& range, ScriptCommandContext& context,
                              const ScriptTransferTarget& target)
{
    RunScriptSerializationCommands(range.begin, range.end, context.transfer, target);
}

// A reference-type field's object as a target {object, field's class}. A
// null field gets a new instance of the field's class, its parameterless
// constructor run (a raised exception is logged and the instance used),
// stored into the field when `store` is set. A target without a base gives
// a null object.
ScriptTransferTarget GetOrCreateScriptFieldObject(ScriptingFieldPtr field,
                                                  const ScriptTransferTarget& target, bool store);

// The nested target of a nested class command on a target with a base: a
// struct field's data in place, a class field's object (a null one replaced
// by a new constructed instance, stored into the field).
ScriptTransferTarget ResolveNestedScriptTarget(const ScriptFieldCommandData& data,
                                               const ScriptTransferTarget& target);

// Calls the callback command's method without arguments on the context's
// target (an object, or struct data in place). A raised exception is logged
// and the run goes on.
void InvokeScriptSerializationCallback(const ScriptFieldCommandData& data,
                                       const ScriptCommandContext& context);

// Runs the style's "InternalOnAfterDeserialize" (its class's or a base's)
// when it has one; for the reading kinds after they filled a GUIStyle.
void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style);
