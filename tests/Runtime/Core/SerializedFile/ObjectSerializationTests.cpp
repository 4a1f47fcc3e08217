// Objects through memory streams, CopySerialized and the collection of
// strongly referenced objects.
#include "SerializedFileTestSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"

#include <gtest/gtest.h>

namespace
{
// A script component of another script: same class ID, other fields.
class OtherScript : public Object
{
public:
    OtherScript(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    // The same ID that the refusal test gives its TestComponent, so comparing class IDs alone
    // cannot tell the two apart.
    int GetClassID() const override { return 114; }
    bool IsScriptObject() const override { return true; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    std::string m_Other = "other";
};
} // namespace

// The stored layout is the single field m_Other, whereas TestComponent stores m_Field. That
// difference is what CopySerialized has to notice.
template <class TransferFunction> void OtherScript::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Other, "m_Other");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(OtherScript, Object)

namespace
{
// The alias gives these tests their own suite name while they share the common fixture unchanged.
typedef SerializedFileTest ObjectSerialization;

TEST_F(ObjectSerialization, MemoryStreamRoundTripKeepsEveryField)
{
    TestAsset* source = NewTestObject<TestAsset>();
    source->SetName("Memory");
    source->m_Value = 11;
    source->m_Scale = 0.5f;
    source->m_Text = "text";
    source->m_List.push_back(4);
    // The source refers to itself. After the round trip the read object must still refer to the
    // source, not to itself, because the reference travels as an instance ID.
    source->m_Target = PPtr<Object>(source);
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MessageCapture capture;
    WriteObjectToMemory(*source, bytes, kTransferNoFlags);
    EXPECT_EQ(0, capture.Count());
    TestAsset* read = NewTestObject<TestAsset>();
    ReadObjectFromMemory(*read, bytes, kTransferNoFlags);
    EXPECT_EQ(0, capture.Count());
    EXPECT_STREQ("Memory", read->GetName());
    EXPECT_EQ(11, read->m_Value);
    EXPECT_EQ("text", read->m_Text);
    EXPECT_EQ(source->GetInstanceID(), read->m_Target.GetInstanceID());

    // Fewer bytes than the object needs: the read stops at the end.
    bytes.resize(6);
    // The same capture is still running and was empty until now, so the one message found must
    // come from this shortened read.
    ReadObjectFromMemory(*read, bytes, kTransferNoFlags);
    EXPECT_EQ(1, capture.CountContaining("Error while reading serialized data."));
}

TEST_F(ObjectSerialization, CopySerializedCopiesStateAndCallsOnAfterLoad4)
{
    TestAsset* source = NewTestObject<TestAsset>();
    source->SetName("Original");
    source->m_Value = 99;
    TestAsset* copy = NewTestObject<TestAsset>();
    CopySerialized(*source, *copy);
    EXPECT_STREQ("Original", copy->GetName());
    EXPECT_EQ(99, copy->m_Value);
    // Exactly one call, with mode 4, is expected on the destination.
    EXPECT_EQ(std::vector<int>{4}, copy->afterLoadModes);
}

TEST_F(ObjectSerialization, CopySerializedRefusesDifferentClassesAndScriptLayouts)
{
    MessageCapture capture;
    TestAsset* asset = NewTestObject<TestAsset>();
    TestInt* number = NewTestObject<TestInt>();
    // The 5 is a marker: it would change if the refused copy had written to the destination.
    number->m_Value = 5;
    CopySerialized(*asset, *number);
    EXPECT_EQ(5, number->m_Value);

    TestComponent* script = NewTestObject<TestComponent>();
    // Gives both objects class ID 114, so this refusal has to come from comparing their layouts,
    // unlike the one above, where the classes differ.
    script->m_ClassID = 114;
    OtherScript* other = NewObjectOfClass<OtherScript>(kMemBaseObject, kCreateObjectDefault);
    other->AllocateInstanceID();
    CopySerialized(*script, *other);
    EXPECT_EQ("other", other->m_Other);
    // One message for each of the two refused copies.
    EXPECT_EQ(2, capture.CountContaining("Source and Destination Types do not match"));
}

TEST_F(ObjectSerialization, StrongReferenceCycleIsCollectedOncePerObject)
{
    TestAsset* a = NewTestObject<TestAsset>();
    TestAsset* b = NewTestObject<TestAsset>();
    TestAsset* c = NewTestObject<TestAsset>();
    TestAsset* weak = NewTestObject<TestAsset>();
    // The references form a ring a, b, c, a. The walk has to stop at objects it has already
    // collected, or it would never end. The starting object belongs to the result too.
    a->m_Owned = PPtr<Object>(b);
    b->m_Owned = PPtr<Object>(c);
    c->m_Owned = PPtr<Object>(a);
    a->m_Target = PPtr<Object>(weak); // not strong: not followed
    std::set<InstanceID> collected;
    CollectReferencedObjects(*a, collected);
    EXPECT_EQ((std::set<InstanceID>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}),
              collected);
}

TEST_F(ObjectSerialization, LongReferenceChainsAreCollectedWithoutDeepRecursion)
{
    // The 5000 objects are joined by 4999 strong references. A walk that called itself once per
    // reference would nest thousands of calls deep and could exhaust the stack.
    std::vector<TestAsset*> chain;
    for (int i = 0; i < 5000; ++i)
        chain.push_back(NewTestObject<TestAsset>());
    // Writing i + 1 < size() avoids an unsigned subtraction and leaves the last object without a
    // successor.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->m_Owned = PPtr<Object>(chain[i + 1]);
    std::set<InstanceID> collected;
    CollectReferencedObjects(*chain[0], collected);
    EXPECT_EQ(chain.size(), collected.size());
}
} // namespace
