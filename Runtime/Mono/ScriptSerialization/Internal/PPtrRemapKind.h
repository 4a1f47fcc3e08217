// The remapper's kind record for the builder (ScriptCommandBuilder.h): its
// command tables and structural commands. Private to the library and its
// tests, which tell commands apart by these addresses.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <array>

class PPtrRemapper;

struct PPtrRemapKind
{
    typedef PPtrRemapper Transfer;
    static constexpr TransferKindCode kKindCode = kTransferKindPPtrRemapper;
    // Indexed by ScriptValueKind. Every type the dispatch knows has a
    // command (those that hold no reference change nothing); the
    // references-only rule keeps only references and styles in a list.
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kFieldCommands;
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kArrayCommands;

    // A null class field gets a new constructed instance, stored, whose
    // references are then visited under the field's meta flags.
    static void NestedCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // A null array (or list) is visited as an empty one, stored only when
    // the remapper writes back; so is the visited array.
    static void ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Each element's references through the element class's commands; a
    // null element of a class gets a new constructed instance, stored.
    static void NestedElementCommand(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context);
    // "OnBeforeSerialize" always; "OnAfterDeserialize" only when the
    // remapper writes back.
    static void Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context);
};
