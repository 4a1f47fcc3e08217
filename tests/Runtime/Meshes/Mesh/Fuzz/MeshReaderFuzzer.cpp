// libFuzzer target over the mesh readers: the first byte picks a reader, the
// rest is read as a "Mesh" (native or byte-swapped), a "VertexData" or a
// "CompressedMesh" record that is then decompressed. A read mesh is checked
// as the loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/CompressedMesh.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <cstdint>
#include <string>

namespace
{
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

template <class Reader, class Record> void ReadRecord(Record& record, const dynamic_array<std::uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    reader.Transfer(record, "Base");
    reader.EndReading();
}

template <class Reader> void ReadMesh(Mesh& mesh, const dynamic_array<std::uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    mesh.Transfer(reader);
    reader.EndReading();
    mesh.ValidateLoadedData();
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
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    switch (data[0] % 4)
    {
    case 0:
        ReadMesh<BinaryReader>(*mesh, bytes);
        break;
    case 1:
        ReadMesh<SwappedBinaryReader>(*mesh, bytes);
        break;
    case 2:
    {
        VertexData vertexData;
        ReadRecord<BinaryReader>(vertexData, bytes);
        break;
    }
    default:
    {
        CompressedMesh record;
        ReadRecord<BinaryReader>(record, bytes);
        record.Decompress(*mesh);
        mesh->ValidateLoadedData();
        break;
    }
    }
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
    return 0;
}
