// The per-class cache of command lists, hung on the script's ScriptCache
// record. The first transfer of any cached kind builds the lists of every
// cached kind at once and installs them with one compare-and-swap on the
// record; builds may race on any threads, the losers free theirs, and the
// installed lists are only read from then on (no lock). Slots: the binary
// reader, the writer, the type-tree generator, the remapper, the converting
// reader. Kinds without a slot (the byte-swapped reader) build a list for
// each transfer.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCommands.h"

struct ScriptCache;

// Label Mono; the lists inside use DynamicArray.
struct ScriptSerializationCache
{
    static constexpr int kSlotCount = 7;

    struct Slot
    {
        TransferKindCode kindCode = 0;
        ScriptSerializationCommandList list;
    };

    // Slots in use, filled in the cached kinds' order.
    std::uint32_t count = 0;
    Slot slots[kSlotCount];
};

// The kind's cached list of the record's class, building and installing the
// cache when the record has none; null without a record, for a kind the
// cache does not hold, and without a scripting manager. `reported` starts
// the depth-limit flag shared by the builds of the cache.
const ScriptSerializationCommandList*
GetScriptSerializationCache(ScriptCache* cache, TransferKindCode kind, bool& reported);

// The lists of every cached kind for the class; the depth-limit message is
// reported at most once for all of them.
ScriptSerializationCache* CreateScriptSerializationCache(ScriptingClassPtr klass,
                                                         const CommonClassTable& commonClasses,
                                                         bool& reported);
void DestroyScriptSerializationCache(ScriptSerializationCache* cache);
