// The six transfer kinds, in the order of Object's transfer operations. Include
// this in the .cpp that instantiates a class's Transfer routine; headers only
// forward-declare the kinds.
#pragma once

#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"

#include <type_traits>

// Whether a transfer reads bytes stored in the other byte order: fields kept
// as raw blocks (pixels, indices) are swapped by their owner.
template <class TransferFunction> bool IsSwappedSource(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SwappedBinaryReader>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        return transfer.IsSwapped();
    else
        return false;
}
