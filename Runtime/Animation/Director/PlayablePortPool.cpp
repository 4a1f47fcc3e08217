/*
 * Hands out port records from one lock-free free list per size class and takes them back, creating
 * a record whenever a list is missing or empty. Created and in-use counts are kept per class with
 * atomic operations. Such a creation also raises the exhausted flag, which a later Trim reads to
 * decide whether to stock the empty lists. Destroying the pool frees just the idle records; one
 * still out is freed when it is returned, unless the lists have been created again by then.
 */
#include "Runtime/Animation/Director/PlayablePortPool.h"

#include "Runtime/Base/Memory/Memory.h"

#include <new>

namespace
{
PlayablePortPool s_PlayablePortPool;

// Class 0 gives 4 ports, class 2 gives 16 and class 4 gives 64.
int CapacityOfClass(int sizeClass)
{
    return 4 << sizeClass;
}

void AtomicAdd(std::int32_t& counter, std::int32_t value)
{
    __atomic_add_fetch(&counter, value, __ATOMIC_SEQ_CST);
}

std::int32_t AtomicLoad(const std::int32_t& counter)
{
    return __atomic_load_n(&counter, __ATOMIC_SEQ_CST);
}

// The cast holds because link is the record's first member, which the assertion below enforces.
PlayableConnections* RecordOfNode(AtomicNode* node)
{
    return reinterpret_cast<PlayableConnections*>(node);
}
} // namespace

static_assert(offsetof(PlayableConnections, link) == 0,
              "the free-list link must be the first word");

PlayableConnections::PlayableConnections(int klass)
    : link{nullptr}, inputs(kMemDirector), outputs(kMemDirector), sizeClass(klass)
{
    inputs.reserve(CapacityOfClass(klass));
    outputs.reserve(CapacityOfClass(klass));
}

PlayablePortPool& GetPlayablePortPool()
{
    return s_PlayablePortPool;
}

void PlayablePortPool::Create()
{
    for (AtomicStack*& list : m_FreeLists)
    {
        if (list == nullptr)
            list = CreateAtomicStack();
    }
    m_GrowthFactor = 1.0f;
}

void PlayablePortPool::Destroy()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        AtomicStack* list = m_FreeLists[c];
        if (list == nullptr)
            continue;
        // Cleared before draining, so a Return that reads the slot from here on frees its record
        // instead of pushing it.
        m_FreeLists[c] = nullptr;
        while (AtomicNode* node = list->Pop())
        {
            FreeRecord(RecordOfNode(node));
            AtomicAdd(m_Created[c], -1);
        }
        DestroyAtomicStack(list);
    }
}

// Counts the new record as both created and in use; a caller that shelves it must take the in-use
// count back.
PlayableConnections* PlayablePortPool::CreateRecord(int sizeClass)
{
    void* memory =
        MemoryAllocate(sizeof(PlayableConnections), kMemDirector, 16, __FILE__, __LINE__);
    auto* record = new (memory) PlayableConnections(sizeClass);
    AtomicAdd(m_Created[sizeClass], 1);
    AtomicAdd(m_InUse[sizeClass], 1);
    return record;
}

// Leaves the counters alone; callers lower the created count themselves.
void PlayablePortPool::FreeRecord(PlayableConnections* record)
{
    record->~PlayableConnections();
    MemoryFree(record, kMemDirector);
}

void PlayablePortPool::SetExhausted()
{
    std::int32_t expected = AtomicLoad(m_Exhausted);
    // A failed exchange reloads expected, so the loop ends once any thread has set the flag.
    while (expected == 0 && !__atomic_compare_exchange_n(&m_Exhausted, &expected, 1, false,
                                                         __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    {
    }
}

PlayableConnections* PlayablePortPool::Take(int sizeClass)
{
    // Out-of-range classes are clamped: -3 becomes 0 and 9 becomes 4.
    if (sizeClass < 0 || sizeClass >= kSizeClassCount)
        sizeClass = sizeClass < 0 ? 0 : kSizeClassCount - 1;
    PlayableConnections* record = nullptr;
    if (AtomicStack* list = m_FreeLists[sizeClass])
    {
        if (AtomicNode* node = list->Pop())
        {
            record = RecordOfNode(node);
            AtomicAdd(m_InUse[sizeClass], 1);
        }
    }
    if (record == nullptr)
    {
        record = CreateRecord(sizeClass);
        SetExhausted();
    }
    // Return leaves the old ports in place, so a reused record is emptied here.
    record->inputs.resize(0);
    record->outputs.resize(0);
    return record;
}

void PlayablePortPool::Return(PlayableConnections* record)
{
    if (record == nullptr)
        return;
    const int sizeClass = record->sizeClass;
    AtomicAdd(m_InUse[sizeClass], -1);
    if (AtomicStack* list = m_FreeLists[sizeClass])
    {
        // After the push another thread may pop the record, so nothing here touches it again.
        list->Push(&record->link);
        return;
    }
    // No pool: the record is not kept.
    AtomicAdd(m_Created[sizeClass], -1);
    FreeRecord(record);
}

PlayableConnections* PlayablePortPool::Grow(PlayableConnections* record)
{
    if (record->sizeClass >= kSizeClassCount - 1)
    {
        // The size class stays 4, so an enlarged record later goes back to the class 4 list.
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayableConnections* grown = Take(record->sizeClass + 1);
    if (grown == record)
        return record;
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    // Returned only after both copies, since another taker could empty its arrays at once.
    Return(record);
    return grown;
}

void PlayablePortPool::Trim()
{
    if (AtomicLoad(m_Exhausted) == 0)
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        AtomicStack* list = m_FreeLists[c];
        const std::int32_t created = AtomicLoad(m_Created[c]);
        if (list == nullptr || created < 1 || !list->IsEmpty())
            continue;
        // With 8 records created and a factor of 1.0, 8 more are added, making 16.
        const int count = static_cast<int>(static_cast<float>(created) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
        {
            PlayableConnections* record = CreateRecord(c);
            // Created, not in use.
            AtomicAdd(m_InUse[c], -1);
            list->Push(&record->link);
        }
    }
    __atomic_store_n(&m_Exhausted, 0, __ATOMIC_SEQ_CST);
}

int PlayablePortPool::GetCreatedCount(int sizeClass) const
{
    return AtomicLoad(m_Created[sizeClass]);
}

int PlayablePortPool::GetInUseCount(int sizeClass) const
{
    return AtomicLoad(m_InUse[sizeClass]);
}

bool PlayablePortPool::IsExhausted() const
{
    return AtomicLoad(m_Exhausted) != 0;
}
