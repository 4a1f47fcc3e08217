// Reading one hand-written record with every reader, shared by the particle
// transfer tests.
#pragma once

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Reads native with the native reader and its other byte order with the
// swapping one, then both through the converting reader against the class's
// own tree, and checks each result. The other order is the hand-written
// swapped record when given (the tree must swap native into exactly it),
// else the copy the tree swaps.
template <class Value, class Check>
void ExpectRecordInEveryReader(const std::vector<std::uint8_t>& native,
                               std::vector<std::uint8_t> swapped, Check check)
{
    Value plain;
    EXPECT_EQ(ReadValue<BinaryReader>(native, plain), native.size());
    check(plain);
    const TypeTree tree = GenerateTree(plain);
    if (swapped.empty())
        swapped = SwappedCopy(tree, native);
    else
        EXPECT_EQ(SwappedCopy(tree, native), swapped);

    Value fromSwapped;
    EXPECT_EQ(ReadValue<SwappedBinaryReader>(swapped, fromSwapped, kTransferSwapEndianness),
              swapped.size());
    check(fromSwapped);
    Value converted;
    ReadConverting(native, tree, converted);
    check(converted);
    Value convertedSwapped;
    ReadConverting(swapped, tree, convertedSwapped, kTransferSwapEndianness);
    check(convertedSwapped);
}
