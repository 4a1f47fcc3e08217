// A sorted set of 16-byte keys with a cached content hash, and the comparison
// that turns a current set and a wanted one into what to add and remove. An
// entry's first 16 bytes are its key (a Hash128 for key-only sets; a key and
// further data for the sets that also map hashes to identifiers). Adding and
// removing mark the set for sorting and its content hash stale; sorting,
// searching and hashing normalise first. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Lighting/RealtimeGI/GIHashChain.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

template <class Entry> inline Hash128 GetHashSetKey(const Entry& entry)
{
    static_assert(std::is_trivially_copyable_v<Entry> && sizeof(Entry) >= sizeof(Hash128),
                  "an entry starts with its 16-byte key");
    Hash128 key;
    std::memcpy(key.bytes, &entry, sizeof(key.bytes));
    return key;
}

template <class Entry> class HashSet
{
public:
    explicit HashSet(MemoryLabel label = kMemGI) : m_Entries(label) {}

    // Appends; duplicates go when the set is next normalised.
    void Add(const Entry& entry)
    {
        m_Entries.push_back(entry);
        MarkChanged();
    }
    // Sorts ascending by key and keeps the first of equal keys.
    void Normalize()
    {
        if (!m_NeedsSorting)
            return;
        m_NeedsSorting = false;
        if (m_Entries.size() < 2)
            return;
        std::stable_sort(m_Entries.begin(), m_Entries.end(),
                         [](const Entry& a, const Entry& b)
                         { return GetHashSetKey(a) < GetHashSetKey(b); });
        auto last = std::unique(m_Entries.begin(), m_Entries.end(),
                                [](const Entry& a, const Entry& b)
                                { return GetHashSetKey(a) == GetHashSetKey(b); });
        m_Entries.resize(std::size_t(last - m_Entries.begin()));
    }
    // The keys in sorted order, chained through the 128-bit hash.
    Hash128 GetContentHash()
    {
        Normalize();
        if (m_HashStale)
        {
            GIHashChain chain;
            for (const Entry& entry : m_Entries)
            {
                const Hash128 key = GetHashSetKey(entry);
                chain.Add(key.bytes, sizeof(key.bytes));
            }
            m_ContentHash = chain.Result();
            m_HashStale = false;
        }
        return m_ContentHash;
    }
    // The entry of the key, or null (normalises first).
    const Entry* Find(const Hash128& key)
    {
        Normalize();
        const Entry* found = LowerBound(key);
        return found != m_Entries.end() && GetHashSetKey(*found) == key ? found : nullptr;
    }
    bool Contains(const Hash128& key) { return Find(key) != nullptr; }
    // The last entry takes the removed one's place; false when absent.
    bool Remove(const Hash128& key)
    {
        const Entry* found = Find(key);
        if (found == nullptr)
            return false;
        m_Entries[std::size_t(found - m_Entries.begin())] = m_Entries.back();
        m_Entries.pop_back();
        MarkChanged();
        return true;
    }
    // Every entry of the other set (which is normalised first).
    void AppendAll(HashSet& other)
    {
        other.Normalize();
        for (const Entry& entry : other.m_Entries)
            m_Entries.push_back(entry);
        MarkChanged();
    }
    // Empties the set and frees its array.
    void Clear()
    {
        m_Entries.clear_dealloc();
        MarkChanged();
    }

    std::size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }
    const Entry& operator[](std::size_t i) const { return m_Entries[i]; }
    bool NeedsSorting() const { return m_NeedsSorting; }

private:
    void MarkChanged()
    {
        m_NeedsSorting = true;
        m_HashStale = true;
    }
    const Entry* LowerBound(const Hash128& key) const
    {
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                [](const Entry& entry, const Hash128& k)
                                { return GetHashSetKey(entry) < k; });
    }

    dynamic_array<Entry> m_Entries;
    bool m_NeedsSorting = false;
    bool m_HashStale = true;
    Hash128 m_ContentHash;
};

// 0 when both sets have one content hash; else the keys only in `wanted` go
// to `added` and the entries only in `current` to `removed` (both appended
// to), and the result is how many went to either.
template <class Current, class Wanted>
std::size_t CompareHashSets(HashSet<Current>& current, HashSet<Wanted>& wanted,
                            dynamic_array<Hash128>& added, dynamic_array<Current>& removed)
{
    if (current.GetContentHash() == wanted.GetContentHash())
        return 0;
    std::size_t changes = 0;
    const Current* c = current.begin();
    const Wanted* w = wanted.begin();
    while (c != current.end() || w != wanted.end())
    {
        if (w == wanted.end() || (c != current.end() && GetHashSetKey(*c) < GetHashSetKey(*w)))
        {
            removed.push_back(*c++);
            ++changes;
        }
        else if (c == current.end() || GetHashSetKey(*w) < GetHashSetKey(*c))
        {
            added.push_back(GetHashSetKey(*w++));
            ++changes;
        }
        else
        {
            ++c;
            ++w;
        }
    }
    return changes;
}
