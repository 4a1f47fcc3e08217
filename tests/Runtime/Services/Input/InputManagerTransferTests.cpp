/*
 * Checks how the InputManager and its axes are read and written: plain, byte-swapped, converted
 * from an older layout through a stored type tree, and in a remapping pass. Keys are codes in
 * memory but names in the data, so a read turns text into codes and a write turns them back. Name
 * hashes and current values are not stored, so a read computes the first and starts the second at
 * 0. StoredTreeV1 builds the tree that goes with the version 1 fixture, and ExpectAxis compares a
 * loaded axis with a row of expected values.
 */
#include "Runtime/Services/Input/InputManager.h"

#include "InputTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"

#include <string>
#include <vector>

namespace
{
// The axis record of the version-1 fixture: no descriptive names and no
// alternative negative key. Only its type tree is used.
struct StoredAxisV1
{
    std::string m_Name, negativeButton, positiveButton, altPositiveButton;
    float gravity = 0, dead = 0, sensitivity = 0;
    bool snap = false, invert = false;
    int type = 0, axis = 0, joyNum = 0;

    // Has to be the type name of the real axis class, so the tree looks as if that class had
    // written it.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The axis record has its own version, separate from the manager's: 2 here with a manager
        // at 1, and 3 in the current layout with a manager at 2.
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(negativeButton, "negativeButton");
        transfer.Transfer(positiveButton, "positiveButton");
        transfer.Transfer(altPositiveButton, "altPositiveButton");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        // Pads after the two bools so that the ints start on an aligned offset. Without it the
        // tree would no longer match the fixture's bytes from "type" on.
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
};

TypeTree StoredTreeV1()
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    // Stays empty: the generator describes the element type and needs no elements.
    std::vector<StoredAxisV1> axes;
    generator.TypeTreeAddNode("Base", "InputManager", nullptr, kMetaFlagNone);
    // Applies to the manager node opened above. This stored 1 is what makes a converting read
    // append the version 2 axes.
    generator.SetVersion(1);
    generator.Transfer(axes, "m_Axes");
    generator.TypeTreeEndNode();
    return tree;
}

struct ExpectedAxis
{
    const char* name;
    const char* descriptiveName;
    int positive, negative, altPositive, altNegative;
    float gravity, dead, sensitivity;
    bool snap, invert;
    int type, axis, joyNum;
};

void ExpectAxis(const ExpectedAxis& expected, const InputAxis& axis)
{
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(expected.name, axis.GetName());
    // The hash is not among the transferred fields, so this fails if a read sets the name and
    // leaves the hash as it was.
    EXPECT_EQ(HashAxisName(expected.name), axis.GetNameHash());
    EXPECT_EQ(expected.descriptiveName, axis.m_DescriptiveName);
    EXPECT_EQ("", axis.m_DescriptiveNegativeName);
    EXPECT_EQ(expected.positive, axis.m_PositiveKey);
    EXPECT_EQ(expected.negative, axis.m_NegativeKey);
    EXPECT_EQ(expected.altPositive, axis.m_AltPositiveKey);
    EXPECT_EQ(expected.altNegative, axis.m_AltNegativeKey);
    EXPECT_EQ(expected.gravity, axis.m_Gravity);
    EXPECT_EQ(expected.dead, axis.m_Dead);
    EXPECT_EQ(expected.sensitivity, axis.m_Sensitivity);
    EXPECT_EQ(expected.snap, axis.m_Snap);
    EXPECT_EQ(expected.invert, axis.m_Invert);
    EXPECT_EQ(expected.type, axis.m_Type);
    EXPECT_EQ(expected.axis, axis.m_Axis);
    EXPECT_EQ(expected.joyNum, axis.m_JoyNum);
}

const ExpectedAxis kFixtureJump = {"Jump", "",   32,    0,     0, 0, 1000,
                                   0.001f, 1000, false, false, 0, 0, 0};
// Key 375 is "joystick 2 button 5": 350 + 1 * 20 + 5.
const ExpectedAxis kFixtureFire1 = {"Fire1", "Shoot", 375,  0,    323, 0, 0.5f,
                                    0.19f,   2,       true, true, 2,   3, 2};

class InputManagerTransfer : public InputTest
{
};
} // namespace

TEST_F(InputManagerTransfer, AxesReadFromTheFixtureAndWriteTheSameBytes)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/InputManagerV2.hex");
    // Gives an old axis a value, so that one carried over into the loaded axes would show below.
    Axis(0).m_Value = 0.5f;
    ASSERT_TRUE(ReadPlain(*m_Input, fixture));
    ASSERT_EQ(2u, m_Input->GetAxes().size());
    ExpectAxis(kFixtureJump, Axis(0));
    ExpectAxis(kFixtureFire1, Axis(1));
    // Values are not stored: a read axis starts at 0.
    EXPECT_EQ(0.0f, Axis(0).m_Value);
    // Each code has to go back to the name it was read from, such as 375 to "joystick 2 button 5",
    // or the bytes would differ.
    EXPECT_EQ(fixture, Written(*m_Input));
}

TEST_F(InputManagerTransfer, TruncatedOrOverstatedDataIsReportedWithoutCrashing)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/InputManagerV2.hex");
    // Keeps the first 90 bytes, so the data ends before the axes it announces are complete.
    std::vector<std::uint8_t> truncated(fixture.begin(), fixture.begin() + 90);
    std::vector<std::uint8_t> overstated = fixture;
    overstated[0] = 0xff; // 0x7fffffff axes
    overstated[3] = 0x7f;
    for (const std::vector<std::uint8_t>* bytes : {&truncated, &overstated})
    {
        // A new capture for each input, so a message from the first cannot satisfy the check for
        // the second.
        LogCapture log;
        EXPECT_FALSE(ReadPlain(*m_Input, *bytes));
        EXPECT_FALSE(log.Messages().empty());
        // The manager held 18 axes before. At most the fixture's 2 may remain, so the announced
        // count must not decide the size of the list.
        EXPECT_LE(m_Input->GetAxes().size(), 2u);
    }
}

TEST_F(InputManagerTransfer, SwappedReaderSwapsTheNumericFields)
{
    // Text keeps its byte order while numbers are swapped: a joyNum of 4 left unswapped would read
    // as 0x04000000, which is 67108864.
    ASSERT_TRUE(ReadSwapped(*m_Input, ReadHexFixture("Fixtures/InputManagerV2Swapped.hex")));
    ASSERT_EQ(1u, m_Input->GetAxes().size());
    ExpectAxis({"Fire1", "", 275, 276, 100, 97, 3, 0.001f, 3, true, false, 0, 1, 4}, Axis(0));
}

TEST_F(InputManagerTransfer, KeyWithoutANameIsStoredEmptyAndReadsBackAsNoKey)
{
    m_Input->GetAxes().clear();
    InputAxis axis;
    axis.SetName("Odd");
    axis.m_PositiveKey = 37;     // no name
    axis.m_AltPositiveKey = 569; // the last named key
    m_Input->GetAxes().push_back(axis);
    const std::vector<std::uint8_t> bytes = Written(*m_Input);

    // Reads into a second manager, so the codes checked below can come only from the bytes and not
    // from what m_Input still holds.
    InputManager* loaded = CreateObject<InputManager>();
    ASSERT_TRUE(ReadPlain(*loaded, bytes));
    ASSERT_EQ(1u, loaded->GetAxes().size());
    EXPECT_EQ(0, loaded->GetAxes()[0].m_PositiveKey);
    EXPECT_EQ(569, loaded->GetAxes()[0].m_AltPositiveKey);
}

TEST_F(InputManagerTransfer, VersionOneDataGetsTheVersionTwoAxesAppended)
{
    LogCapture log;
    ReadConverting(*m_Input, StoredTreeV1(), ReadHexFixture("Fixtures/InputManagerV1.hex"));
    EXPECT_TRUE(log.Messages().empty());
    // Two axes come from the fixture and three are appended after them, so the stored ones keep
    // indices 0 and 1.
    ASSERT_EQ(5u, m_Input->GetAxes().size());
    // "Space" is not a key name; the stored layout has no alternative
    // negative key, which keeps a new axis's 0.
    ExpectAxis({"Horizontal", "", 275, 276, 0, 0, 3, 0.001f, 3, true, false, 0, 0, 0}, Axis(0));
    ExpectAxis({"Fire1", "", 323, 0, 569, 0, 1000, 0.001f, 1000, false, false, 0, 0, 0}, Axis(1));
    ExpectAxis({"Submit", "", 13, 0, 330, 0, 1000, 0.001f, 1000, false, false, 0, 0, 0}, Axis(2));
    ExpectAxis({"Submit", "", 271, 0, 32, 0, 1000, 0.001f, 1000, false, false, 0, 0, 0}, Axis(3));
    ExpectAxis({"Cancel", "", 27, 0, 331, 0, 1000, 0.001f, 1000, false, false, 0, 0, 0}, Axis(4));
}

TEST_F(InputManagerTransfer, ConvertingReadOfTheCurrentLayoutAddsNothing)
{
    TypeTree current;
    // Describes the layout and not the contents, so it does not matter that the manager holds 18
    // axes here and the fixture 2.
    GenerateTypeTree(*m_Input, current, kTransferNoFlags);
    LogCapture log;
    ReadConverting(*m_Input, current, ReadHexFixture("Fixtures/InputManagerV2.hex"));
    EXPECT_TRUE(log.Messages().empty());
    // The tree says version 2, so the count stays at 2 and does not become 5 as it does for
    // version 1 data.
    ASSERT_EQ(2u, m_Input->GetAxes().size());
    ExpectAxis(kFixtureJump, Axis(0));
    ExpectAxis(kFixtureFire1, Axis(1));
}

TEST_F(InputManagerTransfer, StoredDataWithoutAxesKeepsTheDefaults)
{
    TypeTree stored;
    {
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "InputManager", nullptr, kMetaFlagNone);
        generator.SetVersion(1);
        generator.TypeTreeEndNode();
    }
    // The stored version is 1, which elsewhere leads to three appended axes, but there is no
    // "m_Axes" node here. The count stays at 18 and does not grow to 21.
    ReadConverting(*m_Input, stored, {});
    EXPECT_EQ(18u, m_Input->GetAxes().size());
}

TEST_F(InputManagerTransfer, TypeTreeDescribesVersionTwoOfVersionThreeAxes)
{
    TypeTree tree;
    GenerateTypeTree(*m_Input, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("InputManager", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const TypeTreeCursor axes = root.FindChildByPath("m_Axes");
    EXPECT_STREQ("vector", axes.Type());
    EXPECT_EQ(0x800u, axes.GetNode().m_MetaFlag & 0x800u);
    // A vector node holds an "Array" node whose "data" child describes one element, which is why
    // the path has two more steps than the field name.
    const TypeTreeCursor axis = root.FindChildByPath("m_Axes.Array.data");
    ASSERT_FALSE(axis.IsNull());
    EXPECT_STREQ("InputAxis", axis.Type());
    EXPECT_EQ(3, axis.GetNode().m_Version);

    struct Field
    {
        const char* name;
        const char* type;
        std::uint32_t metaFlag;
        bool alignsAfter;
    };
    const Field fields[] = {
        {"m_Name", "string", 0, false},
        {"descriptiveName", "string", 0, false},
        {"descriptiveNegativeName", "string", 0, false},
        {"negativeButton", "string", 0x800, false},
        {"positiveButton", "string", 0x800, false},
        {"altNegativeButton", "string", 0x800, false},
        {"altPositiveButton", "string", 0x800, false},
        {"gravity", "float", 0, false},
        {"dead", "float", 0, false},
        {"sensitivity", "float", 0x800, false},
        {"snap", "bool", 0, false},
        {"invert", "bool", 0, true},
        {"type", "int", 0x800, false},
        {"axis", "int", 0, false},
        {"joyNum", "int", 0, false},
    };
    ASSERT_EQ(15, axis.CountChildren());

    // Fields inherit the flags of "m_Axes"; an axis described alone shows
    // its own.
    TypeTree axisTree;
    // Describes one axis under its own root, where no flags come down from a parent. Inside the
    // manager's tree the 0x800 of "m_Axes" would show on every field and hide which ones set it
    // themselves.
    TypeTreeGenerator generator(axisTree, kTransferNoFlags);
    InputAxis described;
    generator.TypeTreeAddNode("Base", "InputAxis", nullptr, kMetaFlagNone);
    described.Transfer(generator);
    generator.TypeTreeEndNode();
    // The loop below steps through the siblings once per expected row, so a shorter tree has to
    // stop the test here.
    ASSERT_EQ(15, axisTree.Root().CountChildren());
    TypeTreeCursor field = axisTree.Root().Children();
    for (const Field& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(expected.name, field.Name());
        EXPECT_STREQ(expected.type, field.Type());
        const std::uint32_t flags = field.GetNode().m_MetaFlag;
        EXPECT_EQ(expected.metaFlag, flags & 0x800u);
        // Strings align inside their own array node, "invert" after itself.
        EXPECT_EQ(expected.alignsAfter, (flags & kMetaFlagAlignBytes) != 0);
        // Moves in step with the rows, so the order of the fields is checked as well as their
        // names.
        field = field.Next();
    }
}

TEST_F(InputManagerTransfer, RemappingPassOnlyRecomputesNameHashes)
{
    struct CountingFunctor : GenerateIDFunctor
    {
        // Hands back the same ID and only counts the calls. Axes hold no object references, so the
        // count has to stay 0.
        std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
        {
            ++calls;
            return instanceID;
        }
        int calls = 0;
    } functor;
    // Writes the field directly and not through SetName, which leaves the old hash in place until
    // the pass runs.
    Axis(0).m_Name = "Renamed";
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    m_Input->Transfer(remapper);
    EXPECT_EQ(0, functor.calls);
    EXPECT_EQ(HashAxisName("Renamed"), Axis(0).GetNameHash());
    EXPECT_EQ(18u, m_Input->GetAxes().size());
    // The pass carries no stored key names. Treating it as a read would replace the code with 0,
    // so "Horizontal" must still have 275.
    EXPECT_EQ(275, Axis(0).m_PositiveKey);
}
