// The serialized forms; all three share the type name "PackedBitVector".
// Swapped readers swap the 32-bit fields only: the packed bytes are a bit
// stream with no byte order.
#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"

#include "Runtime/Core/Transfer/TransferKinds.h"

// Reading and writing run through this one function, so both visit the fields in the same order.
// Changing that order changes the stored form for every kind instantiated below.
template <class TransferFunction> void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    // The byte array can have any length, so the stream is realigned before the next field, and
    // again after the single width byte.
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// Integers are stored as they are, so there is no range or start.
template <class TransferFunction> void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// No width is stored, as every quaternion takes 32 bits.
template <class TransferFunction> void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

// The header declares Transfer without a body, so other source files can link just the kinds
// instantiated here.
#define ORVIX_PACKED_VECTOR_KINDS(Type)                                                            \
    template void Type::Transfer(BinaryWriter&);                                                   \
    template void Type::Transfer(BinaryReader&);                                                   \
    template void Type::Transfer(PPtrRemapper&);                                                   \
    template void Type::Transfer(TypeTreeGenerator&);                                              \
    template void Type::Transfer(SwappedBinaryReader&);                                            \
    template void Type::Transfer(ConvertingReader&);

ORVIX_PACKED_VECTOR_KINDS(PackedFloatVector)
ORVIX_PACKED_VECTOR_KINDS(PackedIntVector)
ORVIX_PACKED_VECTOR_KINDS(PackedQuatVector)

#undef ORVIX_PACKED_VECTOR_KINDS
