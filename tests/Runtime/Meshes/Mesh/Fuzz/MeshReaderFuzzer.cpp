// libFuzzer target over the mesh readers: the first byte picks a reader, the
// rest is read as a "Mesh" (native or byte-swapped), a "VertexData" or a
// "CompressedMesh" record that is then decompressed. A read mesh is checked
// as the loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Meshes/Mesh/CompressedMesh.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Support/ObjectReaderFuzzing.h"

#include <cstdint>
#include <string>

namespace
{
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
    fuzzing::ReadObject<Reader>(mesh, bytes);
    mesh.ValidateLoadedData();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = fuzzing::StartEngine();
    (void)s_Started;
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
    // Out of the registry too: a later input's references must not find it.
    DestroyObjectNow(mesh);
    return 0;
}
