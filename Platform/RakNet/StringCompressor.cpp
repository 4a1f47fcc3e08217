/*
 * Turns text into a bit count followed by Huffman code bits, and back. Code lengths come from a
 * Huffman tree over the fixed byte frequencies, and canonical codes are then numbered from those
 * lengths alone. Encode looks codes up by byte, while Decode finds them by length and position in
 * the sorted byte list. Both share one table, built on first use and only read afterwards.
 * Changing the frequencies or a tie-break changes the codes, so both ends of a connection must
 * agree on them.
 */
#include "Platform/RakNet/StringCompressor.h"

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>
#include <array>
#include <queue>
#include <vector>

namespace RakNet
{
namespace
{
// Bounds the per-length arrays and fits a code into 32 bits. A change to the frequencies must keep
// the deepest leaf within this depth.
constexpr int kMaximumCodeLength = 32;

// The canonical code: per byte its length and bits; per length the first
// code and where its bytes start in the sorted byte list.
struct CanonicalCode
{
    std::array<std::uint8_t, 256> length{};
    std::array<std::uint32_t, 256> code{};
    std::array<std::uint32_t, kMaximumCodeLength + 1> firstCode{};
    std::array<std::uint32_t, kMaximumCodeLength + 1> countOfLength{};
    std::array<std::uint32_t, kMaximumCodeLength + 1> firstIndex{};
    std::array<std::uint8_t, 256> sortedBytes{};
};

std::array<std::uint8_t, 256> HuffmanCodeLengths()
{
    struct Node
    {
        std::uint64_t weight;
        int smallestByte; // breaks ties, so the code is the same on every machine
        int left, right;
    };
    std::vector<Node> nodes;
    auto later = [&nodes](int a, int b)
    {
        if (nodes[a].weight != nodes[b].weight)
            return nodes[a].weight > nodes[b].weight;
        return nodes[a].smallestByte > nodes[b].smallestByte;
    };
    // Holds indices rather than pointers, because nodes grows and may move its elements. The
    // inverted comparison puts the lightest node on top.
    std::priority_queue<int, std::vector<int>, decltype(later)> queue(later);
    for (int byte = 0; byte < 256; ++byte)
    {
        nodes.push_back({kStringCompressorByteFrequencies[byte], byte, -1, -1});
        queue.push(byte);
    }
    while (queue.size() > 1)
    {
        const int a = queue.top();
        queue.pop();
        const int b = queue.top();
        queue.pop();
        // Queued subtrees share no bytes, so their smallest bytes differ and equal weights still
        // have one definite order.
        nodes.push_back({nodes[a].weight + nodes[b].weight,
                         std::min(nodes[a].smallestByte, nodes[b].smallestByte), a, b});
        queue.push(int(nodes.size()) - 1);
    }
    std::array<std::uint8_t, 256> lengths{};
    std::vector<std::pair<int, int>> pending{{queue.top(), 0}};
    while (!pending.empty())
    {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        // Leaves were pushed first, in byte order, so a leaf's index is its byte value.
        if (nodes[index].left < 0)
        {
            lengths[index] = std::uint8_t(depth);
            continue;
        }
        pending.push_back({nodes[index].left, depth + 1});
        pending.push_back({nodes[index].right, depth + 1});
    }
    return lengths;
}

// Numbers the codes in order of length, then byte. For lengths 2, 2, 2, 3, 3 the codes are 00, 01,
// 10, 110, 111: after 10 the counter is 3, and the shift to length 3 makes it 6. Then firstCode[3]
// is 6 and firstIndex[3] is 3.
CanonicalCode BuildCanonicalCode()
{
    CanonicalCode table;
    table.length = HuffmanCodeLengths();
    std::array<int, 256> order{};
    for (int i = 0; i < 256; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&table](int a, int b) {
                  return table.length[a] != table.length[b] ? table.length[a] < table.length[b]
                                                            : a < b;
              });
    std::uint32_t code = 0;
    int previousLength = table.length[order[0]];
    for (int i = 0; i < 256; ++i)
    {
        const int byte = order[i];
        const int length = table.length[byte];
        code <<= (length - previousLength);
        previousLength = length;
        if (table.countOfLength[length] == 0)
        {
            table.firstCode[length] = code;
            table.firstIndex[length] = std::uint32_t(i);
        }
        ++table.countOfLength[length];
        table.code[byte] = code++;
        table.sortedBytes[i] = std::uint8_t(byte);
    }
    return table;
}

const CanonicalCode& Code()
{
    // The language runs this initialiser once even when several threads arrive together.
    static const CanonicalCode table = BuildCanonicalCode();
    return table;
}
} // namespace

bool StringCompressor::Encode(const char* text, std::uint32_t length, BitStream& out)
{
    ORVIX_CHECK(length <= kMaximumTextBytes, false,
                "StringCompressor: a text of %u bytes is longer than %u bytes", length,
                kMaximumTextBytes);
    ORVIX_CHECK(text != nullptr || length == 0, false, "StringCompressor: no text");
    const CanonicalCode& table = Code();
    // The count precedes the bits, so the lengths are summed in a pass of their own. At most 4096
    // × 32 bits, the sum cannot overflow.
    std::uint32_t bitCount = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        bitCount += table.length[std::uint8_t(text[i])];
    out.Write(bitCount);
    for (std::uint32_t i = 0; i < length; ++i)
    {
        // The cast keeps bytes above 127 from becoming negative indices where char is signed.
        const std::uint8_t byte = std::uint8_t(text[i]);
        for (int bit = table.length[byte] - 1; bit >= 0; --bit)
            out.Write(((table.code[byte] >> bit) & 1u) != 0);
    }
    return true;
}

bool StringCompressor::Decode(BitStream& in, std::string& text)
{
    std::uint32_t bitCount = 0;
    const std::uint32_t start = in.GetReadOffset();
    // Checking the count against the unread bits first means the reads in the loop cannot run out.
    // Only this failure rewinds the stream.
    if (!in.Read(bitCount) || bitCount > in.GetNumberOfUnreadBits())
    {
        in.SetReadOffset(start);
        return false;
    }
    const CanonicalCode& table = Code();
    std::string decoded;
    std::uint32_t code = 0;
    int length = 0;
    for (std::uint32_t i = 0; i < bitCount; ++i)
    {
        bool bit = false;
        in.Read(bit);
        code = (code << 1) | (bit ? 1u : 0u);
        ++length;
        if (length > kMaximumCodeLength)
            return false;
        // Wraps when the code is below the first of its length, which the next condition rejects.
        // With the example lengths, bits 111 fail at length 2 (offset 3 of 3 codes) and match at
        // length 3 with offset 1, giving sortedBytes[4].
        const std::uint32_t offset = code - table.firstCode[length];
        if (table.countOfLength[length] != 0 && code >= table.firstCode[length] &&
            offset < table.countOfLength[length])
        {
            if (decoded.size() == kMaximumTextBytes)
                return false;
            decoded.push_back(char(table.sortedBytes[table.firstIndex[length] + offset]));
            code = 0;
            length = 0;
        }
    }
    // Leftover bits mean the count ended inside a code.
    if (length != 0)
        return false;
    text = std::move(decoded);
    return true;
}
} // namespace RakNet
