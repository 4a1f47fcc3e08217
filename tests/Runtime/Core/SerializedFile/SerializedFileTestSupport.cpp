/*
 * Defines the stored fields of the three test classes, makes the classes known to the engine's
 * registry, and opens serialized files from memory for the fixture. The field lists serve writing,
 * reading and tree generation alike, so their order and names are the stored layout. Registration
 * has to be complete before objects of these classes are created through the registry.
 */
#include "SerializedFileTestSupport.h"

#include "Runtime/Core/Transfer/TransferKinds.h"

template <class TransferFunction> void TestAsset::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_List, "m_List");
    transfer.Transfer(m_Target, "m_Target");
    // The flag makes this a reference that the collection of strongly referenced objects follows.
    // m_Target is without it and is not followed.
    transfer.Transfer(m_Owned, "m_Owned", kMetaFlagStrongReference);
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestAsset, NamedObject)

template <class TransferFunction> void TestInt::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestInt, Object)

template <class TransferFunction> void TestComponent::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Field, "m_Field");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestComponent, Object)

namespace
{
// Gives each class a plain function with the signature the registry stores for creating objects.
template <class T> Object* Factory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}
void RegisterTestAsset()
{
    // The base class has to be known before a class can be registered as derived from it. The
    // other two test classes pass 0 as their base and need no such step.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(TestAsset::kClassID, NamedObject::kClassID, "TestAsset", sizeof(TestAsset),
                      Factory<TestAsset>, false);
}
void RegisterTestInt()
{
    RegisterClassInfo(TestInt::kClassID, 0, "TestInt", sizeof(TestInt), Factory<TestInt>, false);
}
void RegisterTestComponent()
{
    RegisterClassInfo(TestComponent::kClassID, 0, "TestComponent", sizeof(TestComponent),
                      Factory<TestComponent>, false);
}
} // namespace

void EnsureTestClassesRegistered()
{
    // The three classes are registered together, so finding one means all are there. This lets the
    // function be called repeatedly.
    if (FindClassInfo(TestAsset::kClassID) != nullptr)
        return;
    RegisterEngineClass(TestAsset::kClassID, RegisterTestAsset, nullptr, nullptr, nullptr);
    RegisterEngineClass(TestInt::kClassID, RegisterTestInt, nullptr, nullptr, nullptr);
    RegisterEngineClass(TestComponent::kClassID, RegisterTestComponent, nullptr, nullptr, nullptr);
    RegisterEngineClasses();
    InitializeAllClasses();
}

// Returns an empty reference if opening fails. A caller that needs the reason passes result, which
// receives the code on success and failure alike, and may be null.
AssetFileRef SerializedFileTest::OpenFromMemory(const dynamic_array<std::uint8_t>& bytes,
                                                int* result, std::uint32_t options,
                                                std::uint32_t startOffset, std::uint32_t readEnd,
                                                ResourceImageSet images)
{
    AssetFileRef file(AssetFile::Create());
    const int opened = file->InitializeRead(std::make_unique<MemoryCacheReader>(bytes),
                                            std::move(images), options, startOffset, readEnd);
    if (result != nullptr)
        *result = opened;
    return opened == kAssetFileOpened ? std::move(file) : AssetFileRef();
}
