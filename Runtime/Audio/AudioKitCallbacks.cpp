/*
 * Gives the audio kit its memory, its file data and the gain of its 3-D voices. Memory requests
 * are charged by type word. A file that opens becomes a FileAccessor behind the kit's opaque
 * handle, which passes through reads and seeks until the close destroys it, so an opened handle
 * must be closed once and not used again. For a voice's gain, control goes from the channel's user
 * data to the voice, to its source, and into a function installed at run time. The distance curves
 * stand apart, as a calculation without shared state.
 */
#include "Runtime/Audio/AudioKitCallbacks.h"

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr std::size_t kKitAlignment = 16;
// Atomic, so a callback that runs during installation reads either the old or the new pointer.
std::atomic<SourceAttenuationFunction> s_SourceAttenuation{nullptr};

// A name taken from data must stay inside the data: no absolute path and no
// ".." part. Handler prefixes ("archive:/") are inside by construction.
bool IsConfinedDataName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return false;
    const char* part = name;
    // Walks the name part by part: "music/../x" is refused at its second part. A doubled separator
    // only gives an empty part, which passes.
    while (*part != '\0')
    {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        // Only a part that is exactly two dots is refused, so "a..b" and "..." are accepted as
        // ordinary names.
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end != '\0' ? end + 1 : end;
    }
    return true;
}
} // namespace

MemoryLabel AudioMemoryLabelForType(unsigned type)
{
    // The masked value is compared whole, not bit by bit: 0x10004 becomes 4 and gets the sample
    // label, while 3 matches no case and gets the general one.
    switch (type & 0xFFFFu)
    {
        case AudioKit::kMemoryTypeStreamFile:
        case AudioKit::kMemoryTypeStreamDecode:
            return kMemFMODStream;
        case AudioKit::kMemoryTypeSample:
            return kMemFMODSample;
        case AudioKit::kMemoryTypeDSPBuffer:
            return kMemFMODExtraDSP;
        default:
            return kMemFMOD;
    }
}

void* AudioKitAllocate(unsigned size, unsigned type)
{
    return MemoryAllocateWithOptions(size, kKitAlignment, AudioMemoryLabelForType(type),
                                     kAllocateOptionNone, __FILE__, __LINE__);
}

void* AudioKitReallocate(void* pointer, unsigned size, unsigned type)
{
    return MemoryReallocate(pointer, size, kKitAlignment, AudioMemoryLabelForType(type),
                            kAllocateOptionNone, __FILE__, __LINE__);
}

void AudioKitFree(void* pointer, unsigned type)
{
    // The label is worked out again from the type, so it matches the one charged at allocation
    // only if the type is the same.
    MemoryFree(pointer, AudioMemoryLabelForType(type));
}

AudioKit::Result AudioFileOpen(const char* name, unsigned* fileSize, void** handle)
{
    // Cleared before any check, so a failed open leaves a null handle.
    if (handle != nullptr)
        *handle = nullptr;
    if (!IsConfinedDataName(name) || handle == nullptr)
        return AudioKit::kResultFileNotFound;
    void* memory = MemoryAllocateWithOptions(sizeof(FileAccessor), alignof(FileAccessor), kMemAudio,
                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                             __LINE__);
    if (memory == nullptr)
        return AudioKit::kResultMemory;
    FileAccessor* accessor = ::new (memory) FileAccessor();
    const std::string path = PathToAbsolutePath(name);
    if (!accessor->Open(path.c_str(), kFileModeRead))
    {
        // The accessor was built in place, so its destructor and the freeing are two separate
        // steps, as in AudioFileClose.
        accessor->~FileAccessor();
        MemoryFree(memory, kMemAudio);
        return AudioKit::kResultFileNotFound;
    }
    // The kit's size is 32 bits wide: a file of 5,000,000,000 bytes is reported as 4,294,967,295
    // instead of wrapping round.
    if (fileSize != nullptr)
        *fileSize = static_cast<unsigned>(std::min<std::uint64_t>(accessor->Size(), 0xFFFFFFFFu));
    *handle = accessor;
    return AudioKit::kResultOK;
}

AudioKit::Result AudioFileClose(void* handle)
{
    if (handle == nullptr)
        return AudioKit::kResultFileBad;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // Whatever the close answers, the accessor is destroyed, so the handle is dead even after
    // kResultFileBad.
    const bool closed = accessor->Close();
    accessor->~FileAccessor();
    MemoryFree(accessor, kMemAudio);
    return closed ? AudioKit::kResultOK : AudioKit::kResultFileBad;
}

AudioKit::Result AudioFileRead(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (handle == nullptr)
        return AudioKit::kResultInternal;
    std::uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, &read))
        return AudioKit::kResultFileBad;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned>(read);
    // A short read still delivers data: 4096 asked with 1000 left gives 1000 in bytesRead and the
    // end-of-file code.
    return read < sizeBytes ? AudioKit::kResultFileEOF : AudioKit::kResultOK;
}

AudioKit::Result AudioFileSeek(void* handle, unsigned position)
{
    if (handle == nullptr)
        return AudioKit::kResultInternal;
    return static_cast<FileAccessor*>(handle)->Seek(position, kSeekBegin)
               ? AudioKit::kResultOK
               : AudioKit::kResultFileBad;
}

void SetSourceAttenuationFunction(SourceAttenuationFunction function)
{
    s_SourceAttenuation.store(function);
}

float AudioRolloffCallback(AudioKit::Channel channel, float)
{
    void* userData = nullptr;
    if (channel.getUserData(&userData) != AudioKit::kResultOK)
        return 1.0f;
    SoundChannelInstance* voice = SoundUserDataGeneric::GetOwner<SoundChannelInstance>(userData);
    // Loaded once, so the pointer tested for null is the one that gets called.
    const SourceAttenuationFunction attenuation = s_SourceAttenuation.load();
    if (voice == nullptr || voice->m_Source == nullptr || attenuation == nullptr)
        return 1.0f;
    return attenuation(voice->m_Source);
}

float EvaluateRolloff(int rolloffMode, float distance, float minDistance, float maxDistance,
                      float rolloffScale, RolloffCurveFunction curveFunction, const void* curve)
{
    float gain = 1.0f;
    switch (rolloffMode)
    {
        case 0:
            // With minimum 1, scale 2 and distance 5 the distance becomes 1 + 2 * 4 = 9, a gain of
            // 1/9 instead of 1/5. Inside the minimum the gain exceeds 1 and the final clamp holds
            // it at 1.
            if (rolloffScale != 1.0f && distance > minDistance)
                distance = minDistance + rolloffScale * (distance - minDistance);
            gain = minDistance / std::max(distance, 1e-6f);
            break;
        case 1:
            // Minimum 1, maximum 11 and distance 6 give 5 / 10 = 0.5. Equal or reversed limits
            // give 1 at any distance, which also avoids a division by zero.
            gain = maxDistance - minDistance <= 0.0f
                       ? 1.0f
                       : (maxDistance - distance) / (maxDistance - minDistance);
            break;
        case 2:
            gain = maxDistance <= 0.0f || curveFunction == nullptr
                       ? 1.0f
                       : curveFunction(curve, distance / maxDistance);
            break;
        default:
            gain = 1.0f;
            break;
    }
    // Only NaN differs from itself. It would pass through the clamp, so it is turned into silence
    // here.
    if (!(gain == gain))
        return 0.0f;
    return std::clamp(gain, 0.0f, 1.0f);
}
