// The binary readers' kind records for the builder (ScriptCommandBuilder.h):
// one template over the reader, so kind B (BinaryReader, native byte order)
// and kind F (SwappedBinaryReader, the other byte order) share every command.
// Private to the library and its tests, which tell commands apart by these
// addresses.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <array>

class BinaryReader;
class SwappedBinaryReader;

template <class Reader> struct ScriptReadKindCode;
template <> struct ScriptReadKindCode<BinaryReader>
{
    static constexpr TransferKindCode kValue = kTransferKindBinaryReader;
};
template <> struct ScriptReadKindCode<SwappedBinaryReader>
{
    static constexpr TransferKindCode kValue = kTransferKindSwappedBinaryReader;
};

template <class Reader> struct BinaryReadKind
{
    typedef Reader Transfer;
    static constexpr TransferKindCode kKindCode = ScriptReadKindCode<Reader>::kValue;
    // Indexed by ScriptValueKind; null for kScriptValueNone.
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kFieldCommands;
    static const std::array<ScriptCommandFunction, kScriptValueKindCount> kArrayCommands;

    // A null class field gets a new constructed instance, stored, then filled;
    // an existing one is filled in place.
    static void NestedCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Reads the field's array (or list) through the element command and
    // stores it back: a null field ends up holding an array.
    static void ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context);
    // Arrays of serializable classes and structs: the stored count, then each
    // element filled through the element class's commands.
    static void NestedElementCommand(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context);
    // Runs "OnAfterDeserialize" commands only.
    static void Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context);
};

extern template struct BinaryReadKind<BinaryReader>;
extern template struct BinaryReadKind<SwappedBinaryReader>;
