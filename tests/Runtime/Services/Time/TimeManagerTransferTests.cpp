/*
 * Checks the serialized form of the time manager by passing it through a write, a plain read, a
 * byte-swapped read, a converting read and type tree generation. FinishLoad follows a read
 * wherever clamped or derived values are compared, since those settle only after the raw fields
 * are in. Stored bytes come from hex fixtures, except in the last test, which spells out its four
 * bytes.
 */
#include "Runtime/Services/Time/TimeManager.h"

#include "ManagerTestSupport.h"
#include "TransferTestSupport.h"

namespace
{
class TimeManagerTransfer : public ManagerTest
{
};
} // namespace

TEST_F(TimeManagerTransfer, DefaultsAreWrittenAsThreeFloatsAndReadBackInEitherByteOrder)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/TimeManagerDefaults.hex");
    EXPECT_EQ(fixture, Written(*m_Time));

    TimeManager* loaded = CreateObject<TimeManager>();
    // A new manager already holds the defaults, so the step is moved away from 0.02 first;
    // otherwise a read that stored nothing would pass.
    loaded->SetFixedDeltaTime(1.0f);
    ASSERT_TRUE(ReadPlain(*loaded, fixture));
    FinishLoad(*loaded);
    EXPECT_EQ(0.02f, loaded->GetFixedDeltaTime());
    EXPECT_EQ(0.33333334f, loaded->GetMaximumTimestep());
    EXPECT_EQ(1.0f, loaded->GetTimeScale());
    // The inverse is not one of the three stored floats; it follows from the loaded step: 1 / 0.02
    // = 50.
    EXPECT_FLOAT_EQ(50.0f, loaded->GetFixedTime().m_InvDeltaTime);

    TimeManager* swapped = CreateObject<TimeManager>();
    ASSERT_TRUE(ReadSwapped(*swapped, ReadHexFixture("Fixtures/TimeManagerDefaultsSwapped.hex")));
    EXPECT_EQ(0.02f, swapped->GetFixedDeltaTime());
    EXPECT_EQ(0.33333334f, swapped->GetMaximumTimestep());
    EXPECT_EQ(1.0f, swapped->GetTimeScale());
}

TEST_F(TimeManagerTransfer, StoredTimestepOfZeroIsClampedWhenLoaded)
{
    ASSERT_TRUE(ReadPlain(*m_Time, ReadHexFixture("Fixtures/TimeManagerOutOfRange.hex")));
    FinishLoad(*m_Time);
    EXPECT_EQ(0.0001f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(0.0001f, m_Time->GetMaximumTimestep());
    EXPECT_EQ(2.0f, m_Time->GetTimeScale());
    EXPECT_FLOAT_EQ(10000.0f, m_Time->GetFixedTime().m_InvDeltaTime);
    EXPECT_EQ(0.0001f, m_Time->GetFixedTime().m_SmoothDeltaTime);
}

TEST_F(TimeManagerTransfer, TypeTreeNamesTheThreeFloatFieldsInOrder)
{
    TypeTree tree;
    GenerateTypeTree(*m_Time, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("TimeManager", root.Type());
    EXPECT_EQ(12, root.GetNode().m_ByteSize);
    // An assert, because the loop below steps through three siblings and must not walk past the
    // last.
    ASSERT_EQ(3, root.CountChildren());
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    TypeTreeCursor field = root.Children();
    for (const char* name : names)
    {
        EXPECT_STREQ(name, field.Name());
        EXPECT_STREQ("float", field.Type());
        EXPECT_EQ(4, field.GetNode().m_ByteSize);
        EXPECT_EQ(0u, field.GetNode().m_MetaFlag);
        field = field.Next();
    }
}

TEST_F(TimeManagerTransfer, StoredLayoutWithoutTimeScaleKeepsTheResetValue)
{
    // An older layout with only the fixed timestep.
    TypeTree stored;
    {
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        float fixedStep = 0.0f;
        generator.TypeTreeAddNode("Base", "TimeManager", nullptr, kMetaFlagNone);
        generator.Transfer(fixedStep, "Fixed Timestep");
        generator.TypeTreeEndNode();
    }
    // 3 differs from the default of 1, so finding it after the load shows that a field absent from
    // the stored tree is left alone.
    m_Time->SetTimeScale(3.0f);
    ReadConverting(*m_Time, stored, {0x00, 0x00, 0x00, 0x3f}); // 0.5
    FinishLoad(*m_Time);
    EXPECT_EQ(0.5f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(3.0f, m_Time->GetTimeScale());
    // The kept maximum (1/3 s) is raised to the longer fixed timestep.
    EXPECT_EQ(0.5f, m_Time->GetMaximumTimestep());
}
