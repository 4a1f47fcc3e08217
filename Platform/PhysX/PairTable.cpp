// The candidate shape pairs of a scene: a dense array for the per-step
// passes, a hash index for lookups by shape pair.
#include "Platform/PhysX/Internal/PairTable.h"

#include "Platform/PhysX/Internal/ShapeImpl.h"

namespace physx
{
namespace impl
{
// Keeps pairs packed in m_Pairs while m_Index maps a key to the pair's position. The key and the
// shapes array put the lower id first, so (a, b) and (b, a) are one pair. Pointers and references
// handed out hold only until the next add or erase.
PairTable::Key PairTable::KeyOf(const ShapeImpl& a, const ShapeImpl& b)
{
    return a.Id() < b.Id() ? Key{a.Id(), b.Id()} : Key{b.Id(), a.Id()};
}

ShapePair* PairTable::Find(const ShapeImpl& a, const ShapeImpl& b)
{
    auto it = m_Index.find(KeyOf(a, b));
    return it != m_Index.end() ? &m_Pairs[it->second] : nullptr;
}

ShapePair& PairTable::FindOrAdd(ShapeImpl& a, ShapeImpl& b, bool& created)
{
    const Key key = KeyOf(a, b);
    auto [it, inserted] = m_Index.try_emplace(key, static_cast<PxU32>(m_Pairs.size()));
    created = inserted;
    if (inserted)
    {
        ShapePair pair{};
        pair.shapes[0] = a.Id() < b.Id() ? &a : &b;
        pair.shapes[1] = a.Id() < b.Id() ? &b : &a;
        m_Pairs.push_back(pair);
    }
    return m_Pairs[it->second];
}

void PairTable::EraseAt(PxU32 index)
{
    // Must come first: the key is read from the slot overwritten below.
    m_Index.erase(KeyOf(*m_Pairs[index].shapes[0], *m_Pairs[index].shapes[1]));
    const PxU32 last = static_cast<PxU32>(m_Pairs.size()) - 1;
    // The last pair fills the hole: erasing 1 of 4 moves pair 3 to 1, so a forward pass must visit
    // that index again.
    if (index != last)
    {
        m_Pairs[index] = m_Pairs[last];
        m_Index[KeyOf(*m_Pairs[index].shapes[0], *m_Pairs[index].shapes[1])] = index;
    }
    m_Pairs.pop_back();
}

void PairTable::Clear()
{
    m_Pairs.clear();
    m_Index.clear();
}
} // namespace impl
} // namespace physx
