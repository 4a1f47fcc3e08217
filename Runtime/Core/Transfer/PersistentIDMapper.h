// How object references cross a serialized file's boundary. In memory a
// reference is an instance ID; in a file it is (local file ID, path ID), the
// local file ID being 0 for the file itself and n for its n-th external
// reference. The transfer kinds convert through a mapper when the transfer
// flags hold kTransferFileReferences.
//
// The persistent manager installs the process-wide mapper (conversions for the
// file it is reading or writing); a file writer passes its own. Until one is
// installed every reference maps to instance ID 0 and to (0, 0).
#pragma once

#include <cstdint>

struct LocalObjectIdentifier
{
    std::int32_t localFileID = 0;
    std::int64_t pathID = 0;
};

class PersistentIDMapper
{
public:
    virtual ~PersistentIDMapper() = default;
    // The instance ID of a stored reference; 0 when it cannot be resolved.
    virtual std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t localFileID,
                                                        std::int64_t pathID) = 0;
    // Where an instance ID is stored, seen from the file; (0, 0) when unknown.
    virtual LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) = 0;
};

// Null uninstalls. Not owned. Installed once at start-up; read from any thread.
void SetPersistentIDMapper(PersistentIDMapper* mapper);
// The installed mapper, or the one that maps everything to 0.
PersistentIDMapper& GetPersistentIDMapper();
