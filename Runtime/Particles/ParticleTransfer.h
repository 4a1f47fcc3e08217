// The six transfer kinds of the particle records' Transfer routines, for the
// .cpp that defines a routine: the routine is instantiated there once per kind
// and headers only declare it.
#pragma once

#include "Runtime/Core/Transfer/TransferKinds.h"

#define ORVIX_INSTANTIATE_PARTICLE_TRANSFER(Type)                                                  \
    template void Type::Transfer(BinaryWriter&);                                                   \
    template void Type::Transfer(BinaryReader&);                                                   \
    template void Type::Transfer(PPtrRemapper&);                                                   \
    template void Type::Transfer(TypeTreeGenerator&);                                              \
    template void Type::Transfer(SwappedBinaryReader&);                                            \
    template void Type::Transfer(ConvertingReader&);
