// The converting reader's kind record for the builder (ScriptCommandBuilder.h):
// its command tables and structural commands. Private to the library and its
// tests, which tell commands apart by these addresses.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <array>

class ConvertingReader;

struct ConvertingReadKind
{
    typedef ConvertingReader Transfer;
    static constexpr TransferKindCode kKindCode = kTransferKindConvertingReader;
    // Indexed by ScriptValueKind; null for kScriptValueNone.
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kFieldCommands;
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kArrayCommands;

    // A null class field gets a new constructed instance, stored, before the
    // stored node is looked up; the sub-commands run only when it is there.
    static void NestedCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Reads the field's array (or list) through the element command; a null
    // array stays null unless the data holds it, a null list gets a new one.
    static void ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Arrays of serializable classes and structs: the stored size, then each
    // stored element filled through the element class's commands; elements
    // keep their identity when the length does not change.
    static void NestedElementCommand(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context);
    // Runs "OnAfterDeserialize" commands only.
    static void Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context);
};
