// libFuzzer target over the graphics asset readers that take files from
// bundles: the first byte picks the class (material, shader, shader name map,
// render texture, cubemap, volume texture) and the byte order, the rest is
// read as that object's record and then checked as the loader checks it.
// Built only with ORVIX_FUZZ (clang).
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <cstdint>
#include <string>

namespace
{
// Material, Shader, ScriptMapper, RenderTexture, Cubemap, Texture3D.
constexpr int kClassIDs[] = {21, 48, 94, 84, 89, 117};
constexpr int kClassCount = sizeof(kClassIDs) / sizeof(kClassIDs[0]);

void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t) {}

bool Initialize()
{
    RunStartupCallbacks();
    CreateObjectRegistry();
    RegisterEngineClasses();
    InitializeAllClasses();
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetLogMessageHook(IgnoreLog);
    return true;
}

template <class Reader> void ReadObject(Object& object, const dynamic_array<std::uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    reader.EndReading();
    object.CheckConsistency();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Initialized = Initialize();
    (void)s_Initialized;
    if (size == 0)
        return 0;
    dynamic_array<std::uint8_t> bytes;
    bytes.assign(data + 1, data + size);
    const int classID = kClassIDs[(data[0] >> 1) % kClassCount];
    Object* object = Object::CreateByClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    if ((data[0] & 1) != 0)
        ReadObject<SwappedBinaryReader>(*object, bytes);
    else
        ReadObject<BinaryReader>(*object, bytes);
    object->PrepareForDelete();
    DeleteObjectMemory(object);
    return 0;
}
