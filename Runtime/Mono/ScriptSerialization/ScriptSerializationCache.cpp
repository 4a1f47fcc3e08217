/*
 * Builds and hands out the command lists of one script class, one list per cached transfer kind. A
 * lookup loads the pointer held on the class's record; when it is null, it builds a list through
 * each row of the kind table, publishes the whole set with a single atomic exchange, then searches
 * the slots for the requested kind. The set is fully filled before it is published and this code
 * does not change it afterwards, which is why readers need no lock. The depth-limit flag passes
 * through all the builds and back to the caller.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <iterator>
#include <new>
#include <utility>

namespace
{
typedef void (*ScriptCommandListBuilder)(const ScriptCommandBuildState& state,
                                         ScriptSerializationCommandList& list, bool isRecursive);

struct CachedTransferKind
{
    TransferKindCode kindCode;
    ScriptCommandListBuilder build;
};

// The cached kinds in slot order: binary reader, binary writer, type-tree
// generator, remapper, converting reader; each kind enters its row here when
// it exists.
constexpr CachedTransferKind kCachedTransferKinds[] = {
    {kTransferKindBinaryReader, &BuildBinaryReadCommands},
    {kTransferKindBinaryWriter, &BuildBinaryWriteCommands},
    {kTransferKindTypeTreeGenerator, &BuildTypeTreeCommands},
    {kTransferKindPPtrRemapper, &BuildPPtrRemapCommands},
    {kTransferKindConvertingReader, &BuildConvertingReadCommands},
};
// The build loop indexes the slots without a bounds check, so this is what stops a new row from
// writing past the array. Five rows now fill five of the seven slots.
static_assert(std::size(kCachedTransferKinds) <= ScriptSerializationCache::kSlotCount);
} // namespace

ScriptSerializationCache* CreateScriptSerializationCache(ScriptingClassPtr klass,
                                                         const CommonClassTable& commonClasses,
                                                         bool& reported)
{
    void* memory = MemoryAllocate(sizeof(ScriptSerializationCache), kMemMono,
                                  alignof(ScriptSerializationCache), "", __LINE__);
    auto* cache = ::new (memory) ScriptSerializationCache();
    for (const CachedTransferKind& kind : kCachedTransferKinds)
    {
        ScriptSerializationCommandList list;
        // Seeding each list with the running flag keeps later kinds quiet: once the reader's build
        // has reported the depth limit, the writer's list starts with true.
        list.depthLimitReported = reported;
        const ScriptCommandBuildState state{klass, klass, &commonClasses, 0, kind.kindCode};
        kind.build(state, list, false);
        reported = reported || list.depthLimitReported;
        ScriptSerializationCache::Slot& slot = cache->slots[cache->count++];
        slot.kindCode = kind.kindCode;
        // Only the commands move into the slot; its own depth-limit flag stays false, since the
        // result travels through `reported`.
        slot.list.commands = std::move(list.commands);
    }
    return cache;
}

void DestroyScriptSerializationCache(ScriptSerializationCache* cache)
{
    if (cache == nullptr)
        return;
    // Placement new made the cache, so its destructor is called by hand, releasing the slots'
    // lists before the block goes back under the label it was allocated with.
    cache->~ScriptSerializationCache();
    MemoryFree(cache, kMemMono);
}

const ScriptSerializationCommandList*
GetScriptSerializationCache(ScriptCache* cache, TransferKindCode kind, bool& reported)
{
    if (cache == nullptr)
        return nullptr;
    ScriptSerializationCache* installed =
        cache->m_SerializationCache.load(std::memory_order_acquire);
    if (installed == nullptr)
    {
        const ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr || cache->m_Class == nullptr)
            return nullptr;
        // The record frees what is installed on it through this.
        SetScriptSerializationCacheDestroyer(&DestroyScriptSerializationCache);
        ScriptSerializationCache* built =
            CreateScriptSerializationCache(cache->m_Class, manager->GetCommonClasses(), reported);
        // On failure the exchange loads the winner's pointer into `installed`, so the loser frees
        // its own build and searches the winner's. On success `installed` is still null and has to
        // be set. The release half pairs with the acquire load above, making the filled slots
        // visible to other threads.
        if (cache->m_SerializationCache.compare_exchange_strong(
                installed, built, std::memory_order_acq_rel, std::memory_order_acquire))
            installed = built;
        else
            DestroyScriptSerializationCache(built);
    }
    for (std::uint32_t i = 0; i < installed->count; ++i)
    {
        if (installed->slots[i].kindCode == kind)
            return &installed->slots[i].list;
    }
    // A kind without a row, such as the byte-swapped reader, ends here even when the cache is
    // installed.
    return nullptr;
}
