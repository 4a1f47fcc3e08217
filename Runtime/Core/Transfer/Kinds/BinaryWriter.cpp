/*
 * Writes a reference as a 4-byte file ID, then an 8-byte path ID, the order in which
 * StreamedBinaryReader::TransferPPtr reads them.
 */
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"

void BinaryWriter::TransferPPtr(std::int32_t& instanceID)
{
    std::int32_t fileID = instanceID;
    std::int64_t pathID = 0;
    if ((m_Flags & kTransferFileReferences) != 0)
    {
        // Instance ID 0 bypasses the mapper and stores a default identifier.
        const LocalObjectIdentifier stored =
            instanceID != 0 ? m_IDMapper->InstanceIDToLocalFileAndPathID(instanceID)
                            : LocalObjectIdentifier();
        fileID = stored.localFileID;
        pathID = stored.pathID;
    }
    m_Window.Write(&fileID, sizeof(fileID));
    m_Window.Write(&pathID, sizeof(pathID));
}
