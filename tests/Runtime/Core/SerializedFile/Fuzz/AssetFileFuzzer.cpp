// libFuzzer target over the serialized file reader: any bytes are opened as
// a file; whatever opens has each of its objects read into an object with
// every kind of field, natively, byte-swapped or through the converting
// reader as the file decides. Built only with ORVIX_FUZZ (clang).
#include "tests/Support/EngineStartup.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FuzzElement
{
    std::string label;
    std::int16_t weight = 0;
    PPtr<Object> target;
    static const char* GetTypeString() { return "FuzzElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Transfer(weight, "weight");
        transfer.Align();
        transfer.Transfer(target, "target");
    }
};

// Takes the stored type ID as its class ID, so that every stored tree is
// compared with this class's own and mostly read through the converting
// reader.
class FuzzObject : public NamedObject
{
public:
    FuzzObject(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return m_ClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int m_ClassID = 0;
    bool m_Flag = false;
    std::uint8_t m_Byte = 0;
    std::int32_t m_Value = 0;
    std::uint64_t m_Wide = 0;
    double m_Double = 0.0;
    std::string m_Text;
    dynamic_array<std::int32_t> m_Numbers{kMemTempAlloc};
    std::vector<FuzzElement> m_Elements;
    std::vector<std::vector<std::string>> m_Nested;
    Vector3f m_Position;
    Matrix4x4f m_Matrix;
    ColorRGBA32 m_Color;
    Gradient m_Gradient;
    dynamic_array<std::uint8_t> m_Blob{kMemTempAlloc};
};

template <class TransferFunction> void FuzzObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Byte, "m_Byte");
    transfer.Align();
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Wide, "m_Wide");
    transfer.Transfer(m_Double, "m_Double");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_Nested, "m_Nested");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Matrix, "m_Matrix");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Gradient, "m_Gradient");
    std::uint32_t size = static_cast<std::uint32_t>(m_Blob.size());
    transfer.TransferTypelessDataSize("m_Blob", size);
    if constexpr (TransferFunction::IsReading())
        m_Blob.resize(size);
    transfer.TransferTypelessData(size, m_Blob.data());
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(FuzzObject, NamedObject)

bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

bool Initialize()
{
    StartEngineBaseForTests();
    RegisterDefaultConverters();
    RegisterEngineClasses();
    InitializeAllClasses();
    SetConsolePrintHook(SilenceConsole);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Initialized = Initialize();
    (void)s_Initialized;

    // An exact-size system block, so that a read past the input's end hits
    // the sanitizer's red zone instead of the spare bytes of a temporary one.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> copy(
        static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1)), &std::free);
    if (copy == nullptr)
        return 0;
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    bytes.assign_external(copy.get(), copy.get() + size);
    AssetFileRef file(AssetFile::Create());
    const int result = file->InitializeRead(std::make_unique<MemoryCacheReader>(bytes),
                                            ResourceImageSet(), 0, 0, 0xFFFFFFFFu);
    if (result != kAssetFileOpened)
        return 0;
    int read = 0;
    for (const SerializedObjectInfo& info : file->GetObjects())
    {
        if (++read > 32)
            break;
        FuzzObject* object = NewObjectOfClass<FuzzObject>(kMemBaseObject, kCreateObjectDefault);
        object->m_ClassID = static_cast<std::int32_t>(info.typeID);
        bool converted = false;
        file->ReadObject(info.pathID, 0, false, nullptr, &converted, *object);
        DeleteObjectMemory(object);
    }
    return 0;
}
