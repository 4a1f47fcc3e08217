// The view-ID batches of a session. A server hands batches out and records
// their owners; a client records the batches it was given. Batch b covers the
// allocated IDs b × batchSize to b × batchSize + batchSize − 1. Main thread.
#pragma once

#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstdint>
#include <utility>
#include <vector>

class NetworkViewIDAllocator
{
public:
    static constexpr std::uint32_t kDefaultBatchSize = 50;

    void ResetAllocator(std::uint32_t batchSize, std::int32_t minimumAvailable,
                        std::int32_t serverPlayer, std::int32_t ownPlayer);
    // Server: the new batch number, owned by `player`.
    std::uint32_t AllocateBatch(std::int32_t player);
    // Client: a batch this peer was given.
    void AddBatch(std::uint32_t batch);
    // The player that owns the ID; -1 on a server for a batch never given.
    std::int32_t FindViewIDOwner(const NetworkViewID& viewID) const;
    // Whether `viewID` is an allocated ID inside a batch handed to `player`
    // (server side).
    bool IsAllocatedTo(const NetworkViewID& viewID, std::int32_t player) const;

    std::uint32_t GetBatchSize() const { return m_BatchSize; }
    std::int32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    std::int32_t GetOutstandingRequests() const { return m_OutstandingRequests; }
    void SetOutstandingRequests(std::int32_t count) { m_OutstandingRequests = count; }
    std::int32_t GetOwnPlayerID() const { return m_OwnPlayerID; }
    std::int32_t GetServerPlayerID() const { return m_ServerPlayerID; }
    const std::vector<std::int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<std::uint32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& GetAvailableRanges() const
    {
        return m_AvailableRanges;
    }

private:
    std::vector<std::int32_t> m_BatchOwners;
    std::vector<std::uint32_t> m_ReceivedBatches;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_AvailableRanges;
    std::uint32_t m_BatchSize = kDefaultBatchSize;
    std::int32_t m_MinimumAvailable = 100;
    std::int32_t m_OutstandingRequests = 0;
    std::int32_t m_OwnPlayerID = -1;
    std::int32_t m_ServerPlayerID = 0;
};
