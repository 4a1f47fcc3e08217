/*
 * Passes source bytes to the decoders: SetSource stores the reader, then runs the subclass's
 * ReadHeader at once, so the size or the error flag is known when it returns.
 */
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include <algorithm>
#include <cstring>

std::size_t ReadMemoryByteSource(void* source, void* destination, std::size_t count)
{
    MemoryByteSource& memory = *static_cast<MemoryByteSource*>(source);
    if (memory.data == nullptr)
        return 0;
    // With 3 bytes left, a request for 8 copies 3 and the next call returns 0.
    const std::size_t n = std::min(count, memory.remaining);
    if (n != 0)
        std::memcpy(destination, memory.data, n);
    memory.data += n;
    memory.remaining -= n;
    return n;
}

void ImageDecoder::SetSource(void* user, ImageReadFunction read)
{
    m_User = user;
    m_Read = read;
    if (user == nullptr || read == nullptr)
    {
        Fail();
        return;
    }
    ReadHeader();
}
