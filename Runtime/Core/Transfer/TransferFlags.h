// The flag words of the transfer protocol. Transfer flags travel with every
// transfer kind and are handed to every Transfer routine; meta flags describe
// one field in a type tree. Bits not named here belong to the callers and are
// carried unchanged.
#pragma once

#include <cstdint>

typedef std::uint32_t TransferFlags;
typedef std::uint32_t TransferMetaFlags;

enum : TransferFlags
{
    kTransferNoFlags = 0,
    // Object references are stored as (local file ID, path ID) and mapped
    // through the persistent ID mapper; without it they hold instance IDs.
    kTransferFileReferences = 0x1,
    // Type-tree generation gives nodes marked kMetaFlagNoIndex index -1.
    kTransferOmitMarkedIndices = 0x20,
    // Added by every serialized file to its options.
    kTransferFromAssetFile = 0x100,
    // The stored bytes are in the other byte order.
    kTransferSwapEndianness = 0x200,
    // A class's own tree generated for comparison with a stored tree.
    kTransferCompareLayout = 0x2000,
    // Copying one live object's state into another.
    kTransferCopySerialized = 0x4000,
    // Object reads on the loading thread.
    kTransferThreadedLoad = 0x800000,
    // Objects of the built-in resource files.
    kTransferBuiltinResourceFile = 0x1000000,
    // The sweep of unreferenced assets (with kTransferCompareLayout).
    kTransferUnusedAssetSweep = 0x2000000,
};

enum : TransferMetaFlags
{
    kMetaFlagNone = 0,
    // Set on string arrays and object references; carried for tools.
    kMetaFlagNotEditable = 0x1,
    // A reference that keeps its target alive (followed by the collectors).
    kMetaFlagStrongReference = 0x40,
    // An integer node that holds a boolean (script BOOLEAN fields).
    kMetaFlagBooleanValue = 0x100,
    // A field of a script class rather than of a native one.
    kMetaFlagScriptField = 0x800,
    // With kTransferOmitMarkedIndices the node gets no index.
    kMetaFlagNoIndex = 0x1000,
    // The stream position is rounded up to a multiple of 4 after this node.
    kMetaFlagAlignBytes = 0x4000,
    // This node or a descendant carries kMetaFlagAlignBytes.
    kMetaFlagAnyChildAlignsBytes = 0x8000,
    // A small value node (vectors, colours) that tools show as one value;
    // carried for tools. Colour nodes always have it (their traits add it).
    kMetaFlagCompactValue = 0x200000,
    // The bits of a layer mask ("m_Bits"); carried for tools.
    kMetaFlagLayerMaskBits = 0x400000,
    // A 16-bit integer that holds a character (script CHAR fields).
    kMetaFlagCharacterValue = 0x2000000,
};
