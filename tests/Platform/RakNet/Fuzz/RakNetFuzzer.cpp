// libFuzzer target over the networking layer's decoders of outside bytes:
// the handshake request and answer, the unconnected ping datagram, the
// remote call, the string compressor and the bit stream readers. The first
// byte picks the decoder, the rest is the message. Built only with
// ORVIX_FUZZ (clang).
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Internal/WireFormat.h"
#include "Platform/RakNet/StringCompressor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace RakNet;

namespace
{
void ReadEverything(BitStream& stream, const std::uint8_t* selector)
{
    // The readers in an order the input picks, until the data runs out.
    std::uint8_t bytes[16];
    for (int step = 0; step < 64 && stream.GetNumberOfUnreadBits() > 0; ++step)
    {
        std::uint32_t u32 = 0;
        std::uint64_t u64 = 0;
        float real = 0;
        bool bit = false;
        SystemAddress address;
        switch ((selector[0] + step) % 8)
        {
        case 0:
            stream.Read(bit);
            break;
        case 1:
            stream.Read(u32);
            break;
        case 2:
            stream.Read(u64);
            break;
        case 3:
            stream.Read(real);
            break;
        case 4:
            stream.Read(address);
            break;
        case 5:
            stream.ReadBits(bytes, (selector[0] + step) % 129, step % 2 == 0);
            break;
        case 6:
            stream.ReadAlignedBytes(bytes, step % 17);
            break;
        case 7:
            stream.IgnoreBits(step % 13);
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    switch (data[0] % 6)
    {
    case 0:
    {
        Guid guid;
        std::vector<std::uint8_t> password;
        Internal::DecodeHandshakeRequest(body, length, guid, password);
        break;
    }
    case 1:
    {
        std::uint8_t outcome = 0;
        Guid guid;
        Internal::DecodeHandshakeAnswer(body, length, outcome, guid);
        break;
    }
    case 2:
    {
        Internal::RemoteCall call;
        Internal::DecodeRemoteCall(body, length, call);
        break;
    }
    case 3:
    {
        BitStream stream(body, std::uint32_t(length));
        std::string text;
        StringCompressor::Decode(stream, text);
        break;
    }
    case 4:
    {
        Internal::PingDatagram ping;
        Internal::DecodePingDatagram(body, length, ping);
        Internal::ReadMessageIdentifier(body, length);
        break;
    }
    default:
    {
        BitStream stream(body, std::uint32_t(length));
        ReadEverything(stream, data);
        break;
    }
    }
    return 0;
}
