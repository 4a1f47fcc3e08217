#include "Runtime/Base/Memory/MemoryRouter.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"
#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"
#include "Runtime/Base/Memory/Internal/OrvixDefaultAllocator.h"
#include "Runtime/Base/Memory/Internal/StackAllocator.h"
#include "Runtime/Base/Memory/Internal/StaticArena.h"
#include "Runtime/Base/Memory/Internal/TLSAllocator.h"
#include "Runtime/Base/Memory/Internal/ThreadsafeLinearAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryReportText.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constinit unsigned char g_ThreadTempStackOpen = 0;

// [SECTION] Set-up and binding
// [SECTION] Allocation entry points
// [SECTION] Threads and frames
// [SECTION] Ownership
// [SECTION] Custom labels
// [SECTION] Out-of-memory report

namespace
{
constexpr std::size_t kFallbackPoolSize = 1048576;
constexpr std::size_t kJobBlockSize = 262144;
constexpr int kJobMaxBlocks = 64;
constexpr std::size_t kThreadStackObjectSize = 96;
constexpr int kOutOfMemoryReportLine = 980;
constexpr int kOutOfMemoryLogMode = 0x8011;

static_assert(sizeof(StackAllocator) <= kThreadStackObjectSize);

typedef OrvixDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// Set while this thread formats an out-of-memory report; a request failing
// inside the report is not reported again.
thread_local bool t_ReportingOutOfMemory = false;

bool IsPowerOfTwo(std::size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Every block is aligned to at least 16 and to a multiple of 16.
std::size_t RoundAlignment(std::size_t align)
{
    return ((align - 1) | 15) + 1;
}

std::size_t Min(std::size_t a, std::size_t b)
{
    return a < b ? a : b;
}
} // namespace

// [SECTION] Set-up and binding

MemoryRouter::MemoryRouter()
{
    m_Fallback = StaticArenaNew<FallbackAllocator>(kFallbackPoolSize, 0, true, 0, "ALLOC_FALLBACK");
    for (int i = 0; i < kCustomLabelCount; ++i)
        m_CustomLabels[i] = static_cast<std::uintptr_t>(i + 1);
    m_CustomLabelHead = 0;
    BindAllSlots(m_Fallback);
    m_ReportBuffer = static_cast<char*>(StaticArenaAllocate(kOutOfMemoryTextCapacity, 16));
}

MemoryRouter& GetMemoryRouter()
{
    // Built on first use, in static storage, never destroyed.
    static MemoryRouter* router = StaticArenaNew<MemoryRouter>();
    return *router;
}

void MemoryRouter::BindAllSlots(BaseAllocator* allocator)
{
    for (LabelSlot& slot : m_Slots)
        slot = LabelSlot{allocator, 0};
}

bool MemoryRouter::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_RegisteredCount >= kMaxRegisteredAllocators)
    {
        // Its labels stay bound where they were, so every block it would
        // hand out stays findable by address.
        ReportAllocatorError("MemoryRouter: cannot register allocator %p, all 16 places are taken",
                             allocator);
        return false;
    }
    m_Registered[m_RegisteredCount++] = allocator;
    return true;
}

BaseAllocator* MemoryRouter::GetRegisteredAllocator(int index) const
{
    return index >= 0 && index < m_RegisteredCount ? m_Registered[index] : nullptr;
}

BaseAllocator* MemoryRouter::GetTempAllocator() const
{
    return m_TempAllocator;
}

BaseAllocator* MemoryRouter::GetFallbackAllocator() const
{
    return m_Fallback;
}

StackAllocator* MemoryRouter::GetThreadStack() const
{
    return m_TempAllocator != nullptr ? m_TempAllocator->GetThreadAllocator() : nullptr;
}

void MemoryRouter::InitializeDefaultAllocators()
{
    // Once per process: after shut-down the router stays on the fallback heap.
    if (m_DefaultAllocatorsMade)
        return;

    BaseAllocator* defaultAllocator = StaticArenaNew<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    BindAllSlots(defaultAllocator);

    m_TempAllocator = StaticArenaNew<TempAllocator>("ALLOC_TEMP_THREAD");
    m_Slots[kMemTempAlloc] = LabelSlot{m_TempAllocator, kSlotTemporary};

    BaseAllocator* job =
        StaticArenaNew<ThreadsafeLinearAllocator>(kJobBlockSize, kJobMaxBlocks, "ALLOC_TEMP_JOB");
    RegisterAllocator(job);
    m_Slots[kMemTempJobAlloc] = LabelSlot{job, kSlotTemporary};
    m_Slots[kMemTempOverflow].flags |= kSlotTemporary;

    IphoneNewLabelAllocator* newDelete = StaticArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
    RegisterAllocator(newDelete);
    m_Slots[kMemNewDelete].allocator = newDelete;

    BaseAllocator* gameObject = StaticArenaNew<DefaultAllocator>("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObject);
    m_Slots[kMemBaseObject].allocator = gameObject;

    BaseAllocator* gfx = StaticArenaNew<DefaultAllocator>("ALLOC_GFX");
    RegisterAllocator(gfx);
    for (MemoryLabel label : {kMemTexture, kMemBatchedGeometry, kMemVertexData, kMemGeometry,
                              kMemImmediateGeometry, kMemDynamicGeometry})
        m_Slots[label].allocator = gfx;

    BaseAllocator* profiler = StaticArenaNew<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(profiler);
    for (MemoryLabel label : {kMemMemoryProfilerString, kMemMemoryProfiler, kMemProfiler})
        m_Slots[label].allocator = profiler;

    m_DefaultAllocatorsMade = 1;
    m_Active.store(1, std::memory_order_release);
    __atomic_store_n(&g_ThreadTempStackOpen, 1, __ATOMIC_RELEASE);
    g_NewDeleteAllocator.store(newDelete, std::memory_order_release);
}

BaseAllocator* MemoryRouter::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_Slots[label].allocator;
    if (label >= kMemFirstCustomLabel && label <= kLastCustomLabel)
    {
        std::uintptr_t entry = m_CustomLabels[label - kMemFirstCustomLabel];
        if (entry > static_cast<std::uintptr_t>(kCustomLabelCount))
            return reinterpret_cast<BaseAllocator*>(entry);
    }
    return nullptr;
}

// [SECTION] Allocation entry points

void* MemoryRouter::Allocate(std::size_t size, std::size_t align, MemoryLabel label, int options,
                             const char* file, int line)
{
    if (size == 0)
        size = 1;
    ORVIX_CHECK(IsPowerOfTwo(align), nullptr,
                "MemoryRouter: alignment %zu is not a power of two (label %d)", align, label);
    align = RoundAlignment(align);

    if (!IsActive())
        return m_Fallback->Allocate(size, align);

    if (label == kMemTempAlloc)
    {
        // The thread's own stack, straight: no call through the temporary
        // allocator on the hottest path of the engine.
        if (StackAllocator* stack = static_cast<StackAllocator*>(t_TempThreadAllocator))
        {
            if (void* block = stack->Allocate(size, align))
                return block;
        }
        // No stack on this thread, or neither the stack nor its overflow
        // could serve: not an error, the default label takes it.
        label = kMemDefault;
    }

    BaseAllocator* allocator = GetAllocator(label);
    ORVIX_CHECK(allocator != nullptr, nullptr, "MemoryRouter: memory label %d is not bound", label);
    if (void* block = allocator->Allocate(size, align))
        return block;
    if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        OutOfMemoryError(size, align, label, line, file);
    return nullptr;
}

void MemoryRouter::Deallocate(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    if (!IsActive())
    {
        FreeWithoutLabel(ptr);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // A thread's stack takes every pointer (it sends foreign ones on).
        if (StackAllocator* stack = static_cast<StackAllocator*>(t_TempThreadAllocator))
        {
            stack->DeallocateIfOwned(ptr);
            return;
        }
        // No stack on this thread: the block was served under the default
        // label, or is found by address.
        label = kMemDefault;
    }
    // Temporary labels 99 and 100 are asked the same way: a block freed under
    // the wrong label must never reach an allocator that does not own it.
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator != nullptr && allocator->DeallocateIfOwned(ptr))
        return;
    FreeWithoutLabel(ptr);
}

void* MemoryRouter::Reallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                               int options, const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    ORVIX_CHECK(IsPowerOfTwo(align), nullptr,
                "MemoryRouter: alignment %zu is not a power of two (label %d)", align, label);
    align = RoundAlignment(align);

    if (!IsActive())
    {
        // After shut-down, blocks of the destroyed allocators are no longer
        // known; only the fallback's own blocks can be resized.
        if (!m_Fallback->OwnsPointer(ptr))
        {
            ReportAllocatorError(
                "MemoryRouter: cannot reallocate %p, the fallback heap does not own it", ptr);
            return nullptr;
        }
        return m_Fallback->Reallocate(ptr, size, align);
    }

    if (IsTemporaryLabel(label))
    {
        BaseAllocator* allocator = GetAllocator(label);
        void* block = nullptr;
        if (label == kMemTempAlloc)
            block = allocator->Reallocate(ptr, size, align);
        else if (allocator->OwnsPointer(ptr))
            block = allocator->Reallocate(ptr, size, align);
        else
            return MoveToLabel(ptr, size, align, label, options, file, line);
        if (block != nullptr)
            return block;
        label = kMemDefault;
    }

    BaseAllocator* allocator = GetAllocator(label);
    ORVIX_CHECK(allocator != nullptr, nullptr, "MemoryRouter: memory label %d is not bound", label);
    if (!allocator->OwnsPointer(ptr))
        return MoveToLabel(ptr, size, align, label, options, file, line);
    if (void* block = allocator->Reallocate(ptr, size, align))
        return block;
    if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        OutOfMemoryError(size, align, label, line, file);
    return nullptr;
}

void* MemoryRouter::MoveToLabel(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                                int options, const char* file, int line)
{
    // The old block's size comes from its owner; a pointer nobody owns cannot
    // be copied safely, so it is reported and left as it was.
    BaseAllocator* owner = FindAllocatorOfPointer(ptr);
    if (owner == nullptr)
    {
        ReportAllocatorError("MemoryRouter: cannot reallocate %p, no allocator owns it", ptr);
        return nullptr;
    }
    void* block = Allocate(size, align, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, ptr, Min(owner->GetBlockSize(ptr), size));
    owner->Deallocate(ptr);
    return block;
}

// [SECTION] Threads and frames

void MemoryRouter::ThreadInitialize(std::size_t size)
{
    std::size_t stackSize = kDefaultThreadStackSize;
    if (CurrentThreadIsMainThread() && !m_DefaultAllocatorsMade)
    {
        InitializeDefaultAllocators();
        stackSize = kMainThreadStackSize;
    }
    if (size != 0)
        stackSize = size;
    // Before the default allocators exist and after shut-down there is no
    // temporary allocator: TempAlloc requests are served by the fallback heap.
    if (m_TempAllocator == nullptr)
        return;
    if (m_TempAllocator->GetThreadAllocator() != nullptr)
    {
        ReportAllocatorError("MemoryRouter: thread already has a temporary stack (%p)",
                             m_TempAllocator->GetThreadAllocator());
        return;
    }

    void* memory =
        Allocate(kThreadStackObjectSize, 16, kMemManager, kAllocateOptionNone, "", __LINE__);
    if (memory == nullptr)
        return;
    StackAllocator* stack = new (memory) StackAllocator(stackSize, "ALLOC_TEMP_THREAD");
    bool hasBlock = stack->GetBlockStart() != nullptr;
    if (!hasBlock)
    {
        stack->~StackAllocator();
        Deallocate(memory, kMemManager);
    }
    ORVIX_CHECK_VOID(hasBlock, "MemoryRouter: could not get a temporary stack of %zu bytes",
                     stackSize);
    m_TempAllocator->AttachThread(stack);
}

void MemoryRouter::ThreadCleanup()
{
    for (int i = 0; i < m_RegisteredCount; ++i)
        m_Registered[i]->DetachThread();
    if (m_TempAllocator != nullptr)
        m_TempAllocator->DetachThread();
    if (!CurrentThreadIsMainThread())
        return;

    // Engine shut-down: from here on the fallback heap serves every label.
    // Blocks of the destroyed allocators are no longer known and are left
    // alone when freed.
    m_TempAllocator = nullptr;
    m_Active.store(0, std::memory_order_release);
    // Threads that keep their stack take the full path, to the fallback heap.
    __atomic_store_n(&g_ThreadTempStackOpen, 0, __ATOMIC_RELEASE);
    // The global operator new and delete keep their allocator until the
    // process ends: threads the engine does not own (an outside library's,
    // a test's server) may free their blocks during and after shut-down.
    IphoneNewLabelAllocator* newDelete = g_NewDeleteAllocator.load(std::memory_order_acquire);
    for (int i = m_RegisteredCount - 1; i >= 0; --i)
    {
        if (m_Registered[i] != newDelete)
            m_Registered[i]->~BaseAllocator();
        m_Registered[i] = nullptr;
    }
    m_RegisteredCount = 0;
    BindAllSlots(m_Fallback);
}

void MemoryRouter::FrameMaintenance(bool cleanup)
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->OnFrameEnd(cleanup);
    for (int i = 0; i < m_RegisteredCount; ++i)
        m_Registered[i]->OnFrameEnd(cleanup);
}

void MemoryRouter::ThreadFrameMaintenance()
{
    if (StackAllocator* stack = GetThreadStack())
        stack->OnFrameEnd(false);
}

void MemoryRouter::SetThreadTempStackSize(std::size_t size)
{
    StackAllocator* stack = GetThreadStack();
    ORVIX_CHECK_VOID(stack != nullptr,
                     "MemoryRouter: SetThreadTempStackSize(%zu) on a thread without a stack", size);
    stack->Resize(size);
}

// [SECTION] Ownership

BaseAllocator* MemoryRouter::FindAllocatorOfPointer(const void* ptr)
{
    for (int i = 0; i < m_RegisteredCount; ++i)
    {
        BaseAllocator* allocator = m_Registered[i];
        if (allocator->IsUsable() && allocator->OwnsPointer(ptr))
            return allocator;
    }
    if (m_Fallback->OwnsPointer(ptr))
        return m_Fallback;
    {
        AutoLock lock(m_Mutex);
        for (std::uintptr_t entry : m_CustomLabels)
        {
            if (entry <= static_cast<std::uintptr_t>(kCustomLabelCount))
                continue;
            BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(entry);
            if (allocator->OwnsPointer(ptr))
                return allocator;
        }
    }
    if (m_TempAllocator != nullptr && m_TempAllocator->OwnsPointer(ptr))
        return m_TempAllocator;
    return nullptr;
}

void MemoryRouter::FreeWithoutLabel(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = FindAllocatorOfPointer(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    if (!IsActive())
        MarkDroppedHeapBlock(ptr);
    else if (MayBeCHeapBlock(ptr))
        std::free(ptr);
}

bool MemoryRouter::MayBeCHeapBlock(const void* ptr)
{
    // No allocator owns ptr. The C heap is handed only pointers that could be
    // its own blocks: those are aligned to 16 and never lie in memory the
    // engine manages itself (the static arena, any thread's temporary stack).
    // The C heap may reuse any other address, so nothing more can be told
    // apart here: a second free under label NewDelete is caught by that
    // allocator, one under another label reaches the C heap's own checks.
    const char* reason = nullptr;
    if ((reinterpret_cast<std::uintptr_t>(ptr) & 15) != 0)
        reason = "MemoryRouter: %p is not owned by any allocator and is misaligned for the C heap; "
                 "not freed";
    else if (StaticArenaContains(ptr))
        reason = "MemoryRouter: %p lies in the allocators' static storage; not freed";
    else if (m_TempAllocator != nullptr && m_TempAllocator->IsInsideAnyThreadBlock(ptr))
        reason = "MemoryRouter: %p lies in a thread's temporary stack but is not a live block of "
                 "it; not freed";
    if (reason == nullptr)
        return true;
    ReportAllocatorError(reason, ptr);
    return false;
}

// [SECTION] Custom labels

MemoryLabel MemoryRouter::CreateCustomLabel(BaseAllocator& allocator)
{
    AutoLock lock(m_Mutex);
    if (m_CustomLabelHead >= static_cast<std::uintptr_t>(kCustomLabelCount))
    {
        ReportAllocatorError("MemoryRouter: no free custom memory label for allocator %p",
                             &allocator);
        return -1;
    }
    std::uintptr_t index = m_CustomLabelHead;
    m_CustomLabelHead = m_CustomLabels[index];
    m_CustomLabels[index] = reinterpret_cast<std::uintptr_t>(&allocator);
    return kMemFirstCustomLabel + static_cast<MemoryLabel>(index);
}

void MemoryRouter::ReleaseCustomLabel(MemoryLabel label)
{
    AutoLock lock(m_Mutex);
    std::uintptr_t index = static_cast<std::uintptr_t>(label - kMemFirstCustomLabel);
    if (label < kMemFirstCustomLabel || label > kLastCustomLabel ||
        m_CustomLabels[index] <= static_cast<std::uintptr_t>(kCustomLabelCount))
    {
        char message[96];
        std::snprintf(message, sizeof(message),
                      "MemoryRouter: memory label %d is not a custom label in use", label);
        ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
        return;
    }
    m_CustomLabels[index] = m_CustomLabelHead;
    m_CustomLabelHead = index;
}

// [SECTION] Out-of-memory report

void MemoryRouter::WriteOverview(MemoryReportText& text)
{
    text.Appendf("Memory overview\n\n");
    for (int i = 0; i < m_RegisteredCount; ++i)
    {
        BaseAllocator* allocator = m_Registered[i];
        text.Appendf("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                     allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(),
                     allocator->GetReservedBytes());
    }
}

void MemoryRouter::OutOfMemoryError(std::size_t size, std::size_t align, MemoryLabel label,
                                    int line, const char* file)
{
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    {
        AutoLock lock(m_ReportMutex);
        MemoryReportText text(m_ReportBuffer, kOutOfMemoryTextCapacity);
        text.Appendf("Could not allocate memory: System out of memory!\n");
        text.Appendf("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                     static_cast<int>(align), GetMemoryLabelName(label));
        text.Appendf("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        WriteOverview(text);
        ConsolePrint("%s", text.c_str());
        ReportLogMessage(text.c_str(), 0, "", kOutOfMemoryReportLine, kOutOfMemoryLogMode, 0);
    }
    t_ReportingOutOfMemory = false;
}
