// Test classes and helpers of the serialized file tests. The classes are
// registered once per process (class IDs 7, 10 and 12, which the engine does
// not use) together with the engine's class table.
#pragma once

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Support/EngineClasses.h"

#include <set>
#include <string>
#include <vector>

// An asset with a name, numbers, text, a list and two references (the second
// strong).
class TestAsset : public NamedObject
{
public:
    static constexpr int kClassID = 7;
    TestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Reset() override
    {
        ++resetCalls;
        m_Value = -1;
        m_Scale = -1.0f;
    }
    void OnAfterLoad(int mode) override { afterLoadModes.push_back(mode); }
    ORVIX_DECLARE_OBJECT_TRANSFER

    std::int32_t m_Value = 0;
    float m_Scale = 0.0f;
    std::string m_Text;
    dynamic_array<std::int32_t> m_List{kMemTempAlloc};
    PPtr<Object> m_Target;
    PPtr<Object> m_Owned;

    int resetCalls = 0;
    std::vector<int> afterLoadModes;
};

// One int field "m_Value": the class of the hand-written file fixtures.
class TestInt : public Object
{
public:
    static constexpr int kClassID = 10;
    TestInt(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    std::int32_t m_Value = 0;
};

// Any class ID (for the awake queue's groups); records its calls.
class TestComponent : public Object
{
public:
    static constexpr int kClassID = 12;
    TestComponent(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    int GetClassID() const override { return m_ClassID; }
    bool IsScriptObject() const override { return m_ClassID == 114; }
    void CheckConsistency() override { s_Calls.push_back("check " + m_Tag); }
    void OnAfterLoad(int mode) override
    {
        s_Calls.push_back("awake " + m_Tag + " " + std::to_string(mode));
    }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int m_ClassID = kClassID;
    std::string m_Tag;
    std::int32_t m_Field = 0;
    bool m_HasParent = false;
    int m_ExecutionOrder = 0;
    static inline std::vector<std::string> s_Calls;
};

// Registers the test classes and the engine's classes once per process.
void EnsureTestClassesRegistered();

template <class T> T* NewTestObject()
{
    T* object = NewObjectOfClass<T>(kMemBaseObject, kCreateObjectDefault);
    object->AllocateInstanceID();
    return object;
}


class SerializedFileTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClassesRegistered(); }
    void TearDown() override
    {
        DestroyAllObjectsForTest();
        SetPersistentIDMapper(nullptr);
    }

    // Opens an AssetFile over the bytes (kept alive by the test).
    AssetFileRef OpenFromMemory(const dynamic_array<std::uint8_t>& bytes, int* result,
                                std::uint32_t options = 0, std::uint32_t startOffset = 0,
                                std::uint32_t readEnd = 0xFFFFFFFFu,
                                ResourceImageSet images = ResourceImageSet());
};
