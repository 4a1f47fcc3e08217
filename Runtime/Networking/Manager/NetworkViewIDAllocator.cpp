/*
 * Finds the player behind a view ID by dividing the ID by the batch size and looking the batch up.
 * A server looks in its owner table, a client in the list of batches it received; which one
 * applies is decided by whether any batch was received. ResetAllocator empties both and sets the
 * batch size they depend on.
 */
#include "Runtime/Networking/Manager/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::ResetAllocator(std::uint32_t batchSize, std::int32_t minimumAvailable,
                                            std::int32_t serverPlayer, std::int32_t ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayer;
    m_OwnPlayerID = ownPlayer;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_OutstandingRequests = 0;
}

std::uint32_t NetworkViewIDAllocator::AllocateBatch(std::int32_t player)
{
    m_BatchOwners.push_back(player);
    // The batch number is the index of its owner, so entries must not be removed or reordered
    // during a session.
    return std::uint32_t(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::AddBatch(std::uint32_t batch)
{
    m_ReceivedBatches.push_back(batch);
    // A range is first ID and count: batch 3 of size 50 gives 150 and 50.
    m_AvailableRanges.emplace_back(batch * m_BatchSize, m_BatchSize);
}

std::int32_t NetworkViewIDAllocator::FindViewIDOwner(const NetworkViewID& viewID) const
{
    if (viewID.type == NetworkViewID::kScene)
        return m_ServerPlayerID;
    const std::uint32_t batch = m_BatchSize == 0 ? 0 : viewID.id / m_BatchSize;
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool mine = std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), batch) !=
                      m_ReceivedBatches.end();
    // A client does not know the other players' batches, so it attributes every foreign ID to the
    // server.
    return mine ? m_OwnPlayerID : m_ServerPlayerID;
}

bool NetworkViewIDAllocator::IsAllocatedTo(const NetworkViewID& viewID, std::int32_t player) const
{
    if (viewID.type != NetworkViewID::kAllocated || m_BatchSize == 0)
        return false;
    const std::uint32_t batch = viewID.id / m_BatchSize;
    return batch < m_BatchOwners.size() && m_BatchOwners[batch] == player;
}
