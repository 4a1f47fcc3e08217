// What the libFuzzer targets over object readers share: the engine brought up
// once with a recording device and the log silenced, and one input read as
// the record of an engine object and checked as the loader checks it. The
// first input byte picks the class (from the target's list) and the byte
// order; the rest is the record. Used only by the ORVIX_FUZZ targets.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing
{
inline void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t) {}

inline bool StartEngine()
{
    RunStartupCallbacks();
    CreateObjectRegistry();
    InitializeEngineClassesForTests();
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetLogMessageHook(IgnoreLog);
    return true;
}

// Reads the bytes as the object's record; the caller checks the result.
template <class Reader, class T> void ReadObject(T& object, const dynamic_array<std::uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    reader.EndReading();
}

// The body of LLVMFuzzerTestOneInput for a target over the classes listed.
template <std::size_t ClassCount>
int ReadObjectOfListedClass(const int (&classIDs)[ClassCount], const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = StartEngine();
    (void)s_Started;
    if (size == 0)
        return 0;
    dynamic_array<std::uint8_t> bytes;
    bytes.assign(data + 1, data + size);
    const int classID = classIDs[(data[0] >> 1) % ClassCount];
    Object* object = Object::CreateByClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    if ((data[0] & 1) != 0)
        ReadObject<SwappedBinaryReader>(*object, bytes);
    else
        ReadObject<BinaryReader>(*object, bytes);
    object->CheckConsistency();
    // Out of the registry too: a later input's references must not find it.
    DestroyObjectNow(object);
    return 0;
}
} // namespace fuzzing
