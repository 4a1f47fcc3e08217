// The builder of command lists, one instantiation per transfer kind, and the
// kind's entry point. A kind supplies only what differs:
//
//   struct SomeKind
//   {
//       typedef SomeTransfer Transfer;
//       static constexpr TransferKindCode kKindCode = ...;
//       // One command per ScriptValueKind, null where the kind has none.
//       static const ScriptCommandFunction kFieldCommands[kScriptValueKindCount];
//       static const ScriptCommandFunction kArrayCommands[kScriptValueKindCount];
//       static void NestedCommand(const ScriptFieldCommandData&, ScriptCommandContext&);
//       static void ArrayWrapper(const ScriptFieldCommandData&, ScriptCommandContext&);
//       static void NestedElementCommand(const ScriptFieldCommandData&, ScriptCommandContext&);
//       static void Callback(const ScriptFieldCommandData&, ScriptCommandContext&);
//   };
//
// The definitions are in ScriptCommandBuilder.inl, included only by the
// kind's own source, which instantiates them.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

struct ScriptCache;

template <class Kind> struct ScriptCommandBuilder
{
    // Appends the commands of the state's class: when not recursive a
    // before-serialize callback first and an after-deserialize callback
    // last; in between the fields of the bases (top-most first, below
    // MonoBehaviour, ScriptableObject and System.Object), then the class's
    // own, in declaration order.
    static void Build(const ScriptCommandBuildState& state, ScriptSerializationCommandList& list,
                      bool isRecursive);
    // One accepted field: its command, a nested class's command and
    // sub-commands, or the array path; nothing for a type no command takes.
    static void AddFieldCommand(const ScriptFieldInfo& info, ScriptSerializationCommandList& list);
    static void AddArrayFieldCommand(const ScriptFieldInfo& info,
                                     ScriptSerializationCommandList& list);
    // An array of a serializable class: the wrapper and the element class's
    // commands after it.
    static void AddClassArrayCommand(const ScriptFieldInfo& element,
                                     ScriptSerializationCommand& wrapper,
                                     ScriptSerializationCommandList& list);
    // Only for classes implementing the interface, with the class's own
    // implementation of the method.
    static void AddCallbackCommand(ScriptingMethodHandle method, ScriptingClassPtr interfaceClass,
                                   ScriptingClassPtr klass, ScriptSerializationCommandList& list,
                                   bool afterDeserialize, bool beforeSerialize);
    static ScriptCommandFunction SelectFieldCommand(const ScriptFieldInfo& info,
                                                    ScriptFieldCommandData& data,
                                                    bool& holdsReferences);
    static ScriptCommandFunction SelectArrayCommand(const ScriptFieldInfo& element,
                                                    ScriptFieldCommandData& data,
                                                    bool& holdsReferences);
};

// The entry of a kind: runs the class's list of the kind against the
// instance, from the script's cache when it has a record (built for this
// transfer and freed afterwards otherwise, and always for kinds the cache
// does not hold).
template <class Kind>
void TransferScriptFieldsOfKind(typename Kind::Transfer& transfer, ScriptingObjectPtr instance,
                                ScriptingClassPtr klass, ScriptCache* cache);
