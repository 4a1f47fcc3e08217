/*
 * Decodes an LZMA body piece by piece into one reused window and passes each filled part to
 * WriteBody with its offset in the decoded body. The first piece must hold the whole header, since
 * no input is kept here between calls. The decoder carries its state from one call to the next.
 */
#include "Runtime/Services/DownloadCache/CompressedFileStream.h"

#include "Platform/LZMA/LzmaDecoder.h"
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include <algorithm>

CompressedFileStream::CompressedFileStream() : m_Decoder(std::make_unique<LzmaDecoder>()) {}

CompressedFileStream::~CompressedFileStream() = default;

void CompressedFileStream::ReleaseDecoder()
{
    if (m_Decoder)
        m_Decoder->Free();
    m_OutBuffer.reset();
}

void CompressedFileStream::Cancel()
{
    FileStream::Cancel();
    ReleaseDecoder();
}

void CompressedFileStream::Process(const std::uint8_t* bytes, std::size_t length)
{
    if (IsCancelled() || HasError())
        return;
    if (!m_DecoderReady)
    {
        std::uint32_t uncompressedSize = 0;
        std::string error;
        if (!ReadLzmaStreamHeader(bytes, length, *m_Decoder, uncompressedSize, error))
        {
            SetError(std::move(error));
            return;
        }
        m_UncompressedSize = uncompressedSize;
        m_OutBuffer = std::make_unique<std::uint8_t[]>(kOutputWindowBytes);
        m_DecoderReady = true;
        bytes += kLzmaStreamHeaderSize;
        length -= kLzmaStreamHeaderSize;
    }
    while (!HasError() && m_OutBuffer)
    {
        const std::uint64_t rest = m_UncompressedSize - m_DecompressedBytes;
        if (rest == 0)
            return; // bytes after the end of the body are ignored
        // The last window ends the stream: the decoder then checks its end.
        const bool last = rest <= kOutputWindowBytes;
        // Both counts go in as limits and come back as amounts used. With enough input, a body of
        // 300000 bytes takes a window of 262144 and then a last one of 37856.
        std::size_t produced = last ? static_cast<std::size_t>(rest) : kOutputWindowBytes;
        std::size_t consumed = length;
        if (m_Decoder->Decode(m_OutBuffer.get(), produced, bytes, consumed, last) != kLzmaResultOK)
        {
            SetError("Invalid Orvix Web File (Decompression Failure).");
            return;
        }
        bytes += consumed;
        length -= consumed;
        // No output with the input used up means waiting for the next piece; no progress at all
        // must also return, or the loop would spin.
        if (produced == 0)
        {
            if (consumed == 0 || length == 0)
                return;
            continue;
        }
        WriteBody(m_OutBuffer.get(), produced, m_DecompressedBytes);
        m_DecompressedBytes += produced;
    }
}
