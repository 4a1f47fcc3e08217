// The binary writer's kind record for the builder (ScriptCommandBuilder.h):
// its command tables and structural commands. Private to the library and its
// tests, which tell commands apart by these addresses.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <array>

class BinaryWriter;

struct BinaryWriteKind
{
    typedef BinaryWriter Transfer;
    static constexpr TransferKindCode kKindCode = kTransferKindBinaryWriter;
    // Indexed by ScriptValueKind; null for kScriptValueNone.
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kFieldCommands;
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kArrayCommands;

    // A null class field is written as its new constructed instance, which
    // is now in the field.
    static void NestedCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // A null array (or list) is written as an empty one, which is not stored.
    static void ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Each element through the element class's commands; a null element of
    // a class gets a new constructed instance, stored into the array.
    static void NestedElementCommand(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context);
    // Runs "OnBeforeSerialize" commands only.
    static void Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context);
};
