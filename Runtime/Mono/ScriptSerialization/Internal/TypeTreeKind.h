// The type-tree generator's kind record for the builder
// (ScriptCommandBuilder.h): its command tables and structural commands.
// Private to the library and its tests, which tell commands apart by these
// addresses.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <array>

class TypeTreeGenerator;

struct TypeTreeKind
{
    typedef TypeTreeGenerator Transfer;
    static constexpr TransferKindCode kKindCode = kTransferKindTypeTreeGenerator;
    // Indexed by ScriptValueKind; null for kScriptValueNone.
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kFieldCommands;
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kArrayCommands;

    // The class's name as the node's type, its commands as the children; a
    // null class field gets a new constructed instance, stored.
    static void NestedCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Describes one element whatever the array holds; reads nothing.
    static void ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // The element class's name, "Array", "data" of type "Generic Mono" with
    // the element class's commands.
    static void NestedElementCommand(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context);
    // Never invokes anything.
    static void Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context);
};
