// GC handle tables, one per kind. Slots live in pages of the runtime heap:
// strong pages are scanned by the collector (that is what keeps the targets
// alive). Weak slots hold their target hidden (bit-inverted), so no scan
// ever takes them for references, and each is registered as a disappearing
// link that the collector clears to 0 when its object goes.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// The kinds run from 0 to 3 and index the tables directly. Decode accepts only tags 1 to 4, so a
// new kind must keep its value plus one within three bits.
constexpr int kKindCount = 4;
constexpr std::uint32_t kSlotsPerPage = 1024;
constexpr std::uint32_t kMaxPages = 1024; // a million handles per kind

struct HandlePage
{
    // Strong kinds: the target. Weak kinds: the target hidden, or 0.
    GC_hidden_pointer targets[kSlotsPerPage];
    // Set to 1 only after the target is written, and read with acquire by ScriptGCHandleGetTarget,
    // which takes no handle lock.
    std::atomic<std::uint8_t> inUse[kSlotsPerPage];
};

// HandleLock guards every change to a table. Pages are added in slot order and never removed, so a
// lookup without the lock can go on using a page pointer it has loaded.
struct HandleTable
{
    std::atomic<HandlePage*> pages[kMaxPages];
    // The lowest slot never handed out; freed slots come back through FreeSlots instead.
    std::uint32_t nextSlot;
    std::int32_t live;
};

// Zero-initialised; the tables' free lists live apart (engine memory).
constinit HandleTable s_Tables[kKindCount] = {};

std::vector<std::uint32_t>& FreeSlots(int kind)
{
    static std::vector<std::uint32_t> s_FreeSlots[kKindCount];
    return s_FreeSlots[kind];
}

// Built on first call, so handles can be made while other static objects are still being
// constructed.
Mutex& HandleLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

bool IsWeak(int kind)
{
    return kind == kScriptGCHandleWeak || kind == kScriptGCHandleWeakTrackResurrection;
}

HandlePage* AllocatePage(int kind)
{
    // Weak pages must not be scanned, or the targets would never go.
    void* memory = IsWeak(kind) ? GC_MALLOC_ATOMIC_UNCOLLECTABLE(sizeof(HandlePage))
                                : GC_MALLOC_UNCOLLECTABLE(sizeof(HandlePage));
    if (memory == nullptr)
        return nullptr;
    // Atomic memory arrives uncleared, so the value-initialisation matters: it zeroes each target
    // and marks each slot free.
    return ::new (memory) HandlePage{};
}

// Undoes the packing done by ScriptGCHandleNew. Handle 8243 has tag 8243 & 7 = 3, so kind 2, and
// slot 8243 >> 3 = 1030. It checks only the tag; the slot may still be out of range.
bool Decode(std::uint32_t handle, int& kind, std::uint32_t& slot)
{
    const std::uint32_t tag = handle & 7u;
    if (tag == 0 || tag > kKindCount)
        return false;
    kind = static_cast<int>(tag) - 1;
    slot = handle >> 3;
    return true;
}

HandlePage* FindPage(int kind, std::uint32_t slot)
{
    // Slot 1030 lies on page 1, at index 6. An arbitrary value can decode to a page far past the
    // table, hence the bound check before the array is read.
    const std::uint32_t page = slot / kSlotsPerPage;
    if (page >= kMaxPages)
        return nullptr;
    return s_Tables[kind].pages[page].load(std::memory_order_acquire);
}

// Carries the input and the result through the single void* that GC_call_with_alloc_lock passes
// on.
struct WeakRead
{
    const GC_hidden_pointer* link;
    System::Object* target;
};

// Runs under the collector's allocation lock. The revealed pointer is stored in the caller's stack
// variable before the lock is released, so a later collection finds it there and keeps the object.
void* ReadWeakLocked(void* data)
{
    WeakRead* read = static_cast<WeakRead*>(data);
    const GC_hidden_pointer hidden = *read->link;
    read->target = hidden != 0 ? static_cast<System::Object*>(GC_REVEAL_POINTER(hidden)) : nullptr;
    return nullptr;
}
} // namespace

std::uint32_t ScriptGCHandleNew(System::Object* object, ScriptGCHandleKind kind)
{
    ORVIX_CHECK(kind >= 0 && kind < kKindCount, 0, "ScriptGCHandleNew: unknown kind %d",
                static_cast<int>(kind));
    // Tested before the handle lock is taken, because the probe takes the collector's allocation
    // lock.
    ORVIX_CHECK(!ScriptIsCollectedObject(object), 0,
                "ScriptGCHandleNew: the managed object at %p was collected while native code "
                "kept it without a handle",
                static_cast<void*>(object));
    AutoLock lock(HandleLock());
    HandleTable& table = s_Tables[kind];
    std::vector<std::uint32_t>& freeSlots = FreeSlots(kind);
    std::uint32_t slot;
    if (!freeSlots.empty())
    {
        // The slot freed last is reused first and gives the same handle value again, so copies of
        // a freed handle must be dropped.
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    else
    {
        ORVIX_CHECK(table.nextSlot < kMaxPages * kSlotsPerPage, 0,
                    "ScriptGCHandleNew: all %u handles of kind %d are in use",
                    kMaxPages * kSlotsPerPage, static_cast<int>(kind));
        slot = table.nextSlot;
        const std::uint32_t pageIndex = slot / kSlotsPerPage;
        if (table.pages[pageIndex].load(std::memory_order_relaxed) == nullptr)
        {
            HandlePage* page = AllocatePage(kind);
            ORVIX_CHECK(page != nullptr, 0,
                        "ScriptGCHandleNew: out of memory for the handle table");
            // Release pairs with the acquire in FindPage: a thread that sees the page pointer also
            // sees its zeroed contents.
            table.pages[pageIndex].store(page, std::memory_order_release);
        }
        // Advanced only once the page is in place, so each slot below nextSlot has a page behind
        // it.
        ++table.nextSlot;
    }
    HandlePage* page = table.pages[slot / kSlotsPerPage].load(std::memory_order_relaxed);
    const std::uint32_t index = slot % kSlotsPerPage;
    // The address of the slot itself is what the collector clears, so a registered slot must stay
    // where it is; pages never move.
    void** link = reinterpret_cast<void**>(&page->targets[index]);
    if (!IsWeak(kind))
        page->targets[index] = reinterpret_cast<GC_hidden_pointer>(object);
    else
        page->targets[index] = object != nullptr ? GC_HIDE_POINTER(object) : 0;
    // The two weak kinds differ only in the link they register: the long link outlasts
    // finalisation. A null target has nothing to register.
    if (object != nullptr && kind == kScriptGCHandleWeak)
        GC_general_register_disappearing_link(link, object);
    else if (object != nullptr && kind == kScriptGCHandleWeakTrackResurrection)
        GC_register_long_link(link, object);
    page->inUse[index].store(1, std::memory_order_release);
    ++table.live;
    // Slot 1030 of kind 2 gives 1030 * 8 + 2 + 1 = 8243. The added 1 keeps slot 0 of kind 0 from
    // becoming handle 0.
    return slot * 8u + static_cast<std::uint32_t>(kind) + 1u;
}

System::Object* ScriptGCHandleGetTarget(std::uint32_t handle)
{
    int kind;
    std::uint32_t slot;
    if (!Decode(handle, kind, slot))
        return nullptr;
    HandlePage* page = FindPage(kind, slot);
    const std::uint32_t index = slot % kSlotsPerPage;
    if (page == nullptr || page->inUse[index].load(std::memory_order_acquire) == 0)
        return nullptr;
    if (!IsWeak(kind))
        return reinterpret_cast<System::Object*>(page->targets[index]);
    // The collector clears weak slots under its allocation lock; reading under
    // it too never sees a half-collected object.
    WeakRead read{&page->targets[index], nullptr};
    GC_call_with_alloc_lock(&ReadWeakLocked, &read);
    return read.target;
}

// Unregisters the link, clears the target and only then offers the slot for reuse, so the
// collector holds no registration for a free slot.
void ScriptGCHandleFree(std::uint32_t handle)
{
    int kind;
    std::uint32_t slot;
    if (!Decode(handle, kind, slot))
        return;
    AutoLock lock(HandleLock());
    HandlePage* page = FindPage(kind, slot);
    const std::uint32_t index = slot % kSlotsPerPage;
    // A second free of a slot that is still free stops here; otherwise the slot would enter the
    // free list twice and two handles would share it.
    if (page == nullptr || page->inUse[index].load(std::memory_order_relaxed) == 0)
        return;
    void** link = reinterpret_cast<void**>(&page->targets[index]);
    if (kind == kScriptGCHandleWeak)
        GC_unregister_disappearing_link(link);
    else if (kind == kScriptGCHandleWeakTrackResurrection)
        GC_unregister_long_link(link);
    page->targets[index] = 0;
    page->inUse[index].store(0, std::memory_order_release);
    --s_Tables[kind].live;
    FreeSlots(kind).push_back(slot);
}

int ScriptGCHandleCountLive()
{
    AutoLock lock(HandleLock());
    int live = 0;
    for (const HandleTable& table : s_Tables)
        live += table.live;
    return live;
}

// ScriptStrongHandle ----------------------------------------------------------------

ScriptStrongHandle::ScriptStrongHandle(System::Object* object)
    : m_Handle(ScriptGCHandleNew(object, kScriptGCHandleNormal))
{
}

ScriptStrongHandle::~ScriptStrongHandle()
{
    Reset();
}

ScriptStrongHandle::ScriptStrongHandle(ScriptStrongHandle&& other) noexcept
    : m_Handle(other.m_Handle)
{
    // The source must give up the handle, or both destructors would free the same slot.
    other.m_Handle = 0;
}

ScriptStrongHandle& ScriptStrongHandle::operator=(ScriptStrongHandle&& other) noexcept
{
    if (this != &other)
    {
        // Releases the handle held so far, which would otherwise stay in its table and keep its
        // object alive. The self-assignment test above keeps this from freeing the handle about to
        // be taken over.
        Reset();
        m_Handle = other.m_Handle;
        other.m_Handle = 0;
    }
    return *this;
}

System::Object* ScriptStrongHandle::GetTarget() const
{
    return ScriptGCHandleGetTarget(m_Handle);
}

// Can be called repeatedly: the handle becomes 0 after the first call, and 0 is skipped.
void ScriptStrongHandle::Reset()
{
    if (m_Handle != 0)
        ScriptGCHandleFree(m_Handle);
    m_Handle = 0;
}

void* ScriptScannedAllocate(std::size_t bytes)
{
    // A request for no bytes still allocates one, so the caller gets a real block to release.
    void* memory = GC_MALLOC_UNCOLLECTABLE(bytes == 0 ? 1 : bytes);
    if (memory == nullptr)
        OrvixFatal("The managed heap is exhausted (%zu bytes of scanned native storage)", bytes);
    // Storage not yet filled must hold no stale words, since the scan could take them for
    // references.
    std::memset(memory, 0, bytes);
    return memory;
}

void ScriptScannedFree(void* memory)
{
    if (memory != nullptr)
        GC_FREE(memory);
}
