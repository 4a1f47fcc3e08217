/*
 * Hashes a type's text into the tag that GetTag caches; text must be non-null.
 */
#include "Runtime/Audio/sound/SoundUserData.h"

#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <cstring>

std::uint32_t SoundUserDataGeneric::ComputeTag(const char* text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}
