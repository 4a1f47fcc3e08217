// The stored forms of a particle system's settings and of single modules
// against hand-written records: both byte orders, the type tree, the
// version-1 shape upgrade, fields missing from stored data, and the repairs
// of bad stored values.
#include "ModuleTestSupport.h"

#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "tests/Runtime/Particles/ParticleTransferTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"

#include <cstring>

namespace
{
// Offsets into ParticleSystemSettingsLE.hex.
constexpr std::size_t kLengthInSecOffset = 12;
constexpr std::size_t kSpeedOffset = 20;
constexpr std::size_t kInitialModuleOffset = 32;
// In the initial module: enabled, then the start lifetime's scalar.
constexpr std::size_t kStartLifetimeScalarOffset = kInitialModuleOffset + 4;
constexpr std::size_t kShapeRadiusOffset = 588;
constexpr std::size_t kUVModuleOffset = 1120;
// In the texture-sheet module: enabled, frameOverTime (96 bytes), the sheet.
constexpr std::size_t kFrameOverTimeScalarOffset = kUVModuleOffset + 4;
constexpr std::size_t kTilesXOffset = kUVModuleOffset + 100;
constexpr std::size_t kTilesYOffset = kTilesXOffset + 4;
// This is 1220 + 12 = 1232. TilesY ends at 1228, so the four bytes from 1228 to 1231 belong to a
// field that no test here changes.
constexpr std::size_t kRowIndexOffset = kTilesXOffset + 12;
constexpr std::size_t kCyclesOffset = kTilesXOffset + 16;
// The rate's minMaxState in EmissionModuleBurstCount255.hex.
constexpr std::size_t kRateStateOffset = 100;

// Overwrites four bytes of a stored record in place, in the byte order of the machine running the
// test, so it suits native records only. Nothing checks the offset: at + 4 must not pass the end
// of the vector.
template <class T> void PutValue(std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    // T is deduced from the argument, so the literal chooses the stored type: 4 writes an int and
    // 3.0f a float. A double such as 3.0 is eight bytes and stops the build here instead of
    // overwriting the next field.
    static_assert(sizeof(T) == 4);
    std::memcpy(&bytes[at], &value, 4);
}

// Every module and main field at its default, as the fixture stores them.
void ExpectDefaultSettings(const StoredParticleSystem& s)
{
    EXPECT_EQ(s.main.lengthInSec, 5.0f);
    EXPECT_EQ(s.main.speed, 1.0f);
    EXPECT_TRUE(s.main.looping);
    EXPECT_FALSE(s.main.prewarm);
    EXPECT_TRUE(s.main.moveWithTransform);
    // The initial, shape and emission modules are reached as direct members and the others through
    // pointers, which is why the checks below mix "." and "->".
    const ParticleSystemModules& m = s.modules;
    EXPECT_TRUE(m.initial.enabled);
    EXPECT_TRUE(m.shape.enabled);
    EXPECT_TRUE(m.emission.enabled);
    EXPECT_EQ(m.initial.maxNumParticles, 1000);
    EXPECT_EQ(m.initial.startColor.maxColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(m.shape.type, kParticleShapeCone);
    EXPECT_EQ(m.shape.angle, 25.0f);
    EXPECT_EQ(m.emission.cnt[3], 30);
    EXPECT_FALSE(m.size->enabled);
    EXPECT_FALSE(m.collision->enabled);
    EXPECT_EQ(m.collision->collidesWith, 0xFFFFFFFFu);
    EXPECT_EQ(m.collision->voxelSize, 0.5f);
    EXPECT_EQ(m.clampVelocity->dampen, 1.0f);
    EXPECT_EQ(m.externalForces->multiplier, 1.0f);
    EXPECT_EQ(m.uv->cycles, 1.0f);
    EXPECT_TRUE(m.uv->randomRow);
    EXPECT_EQ(m.colorBySpeed->range, Vector2f(0.0f, 1.0f));
    EXPECT_TRUE(m.sub->subEmitterDeath1.IsNull());
    EXPECT_EQ(m.velocity->x.Evaluate(0.5f, 0.5f), 1.0f);
}

// The version-1 layout of the shape module: no "randomDirection".
struct StoredShapeModuleV1
{
    ShapeModule fields;
    // Left as a plain member so a test can raise it. With ShapeModule::kVersion it describes a
    // current record that merely lacks randomDirection, which must not go through the version-1
    // upgrade.
    int version = 1;
    // Returns the real module's type name, not this struct's, so the generated tree describes a
    // ShapeModule.
    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(fields.enabled, "enabled");
        // The bool takes one byte and the alignment pads it to four, which puts type at byte 4 of
        // the record. VersionOneConeReadsWithRandomDirection relies on that offset when it patches
        // the shape type.
        transfer.Align();
        transfer.Transfer(fields.type, "type");
        transfer.Transfer(fields.radius, "radius");
        transfer.Transfer(fields.angle, "angle");
        transfer.Transfer(fields.length, "length");
        transfer.Transfer(fields.boxX, "boxX");
        transfer.Transfer(fields.boxY, "boxY");
        transfer.Transfer(fields.boxZ, "boxZ");
        transfer.Transfer(fields.arc, "arc");
        transfer.Transfer(fields.placementMode, "placementMode");
        transfer.Transfer(fields.m_Mesh, "m_Mesh");
        transfer.Align();
    }
};

} // namespace

// Ties three things together: the defaults in code, the native fixture and the swapped fixture. A
// changed default, a new field or a different field order breaks the first comparison, and then
// the fixtures and the offsets at the top of this file need to change with it.
TEST(ParticleSystemSettings, DefaultsReadAndWriteByteForByteInBothOrders)
{
    const std::vector<std::uint8_t> native = LoadHexFixture("ParticleSystemSettingsLE.hex");
    const std::vector<std::uint8_t> swapped = LoadHexFixture("ParticleSystemSettingsBE.hex");
    // An assertion that stops the test, because the byte comparisons below mean little against a
    // fixture of another length.
    ASSERT_EQ(native.size(), 2804u);

    StoredParticleSystem defaults;
    // Compares a freshly constructed system with the fixture before anything is read, so the
    // defaults come from the constructors and not from stored data.
    EXPECT_EQ(WriteValue(defaults), native);

    ExpectRecordInEveryReader<StoredParticleSystem>(
        native, swapped, [](const StoredParticleSystem& s) { ExpectDefaultSettings(s); });

    // What each byte order read writes back the native record.
    StoredParticleSystem plain, fromSwapped;
    ReadValue<BinaryReader>(native, plain);
    EXPECT_EQ(WriteValue(plain), native);
    // The swap flag applies to this read only. WriteValue then produces native order, so the
    // result is compared with native and not with swapped.
    ReadValue<SwappedBinaryReader>(swapped, fromSwapped, kTransferSwapEndianness);
    EXPECT_EQ(WriteValue(fromSwapped), native);
}

TEST(ParticleSystemSettings, TypeTreeIsTheListedOne)
{
    StoredParticleSystem settings;
    // The tree is generated from an instance, not from a stored record, so the listing pins the
    // names, order and types that the current Transfer functions report.
    const TypeTree tree = GenerateTree(settings);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    ExpectTreeMatchesListing(tree,
                             ReadTypeTreeListing("../Fixtures/ParticleSystemSettingsTypeTree.txt"));
}

// Puts one bad value into each of several fields and expects the same repaired value from the
// plain, the swapped and the converting reader. A reader that skipped validation would fail in its
// own pass of the loop.
TEST(ParticleSystemSettings, StoredValuesAreClampedOnEveryRead)
{
    std::vector<std::uint8_t> native = LoadHexFixture("ParticleSystemSettingsLE.hex");
    // All the bad values go in before the swapped copy is made, so both byte orders carry the same
    // ones.
    PutValue(native, kLengthInSecOffset, 0.01f);
    PutValue(native, kSpeedOffset, -1.0f);
    PutValue(native, kStartLifetimeScalarOffset, 0.0f);
    PutValue(native, kShapeRadiusOffset, 0.0f);
    PutValue(native, kFrameOverTimeScalarOffset, 3.0f);
    PutValue(native, kTilesXOffset, 0);
    // Four rows is a valid value. It is set so that the row index of 7 has a known limit: the last
    // row, 4 - 1 = 3.
    PutValue(native, kTilesYOffset, 4);
    PutValue(native, kRowIndexOffset, 7);
    PutValue(native, kCyclesOffset, 2.9f);
    // GenerateTree is handed an lvalue, which dereferencing the temporary pointer provides. The
    // heap object lives until the end of this statement.
    const TypeTree tree = GenerateTree(*std::make_unique<StoredParticleSystem>());
    // Swapping needs the width of each field, and the tree supplies it; reversing fixed groups of
    // four bytes would garble the single-byte fields.
    const std::vector<std::uint8_t> swapped = SwappedCopy(tree, native);

    StoredParticleSystem plain, fromSwapped, converted;
    ReadValue<BinaryReader>(native, plain);
    ReadValue<SwappedBinaryReader>(swapped, fromSwapped, kTransferSwapEndianness);
    ReadConverting(native, tree, converted);
    for (StoredParticleSystem* s : {&plain, &fromSwapped, &converted})
    {
        EXPECT_EQ(s->main.lengthInSec, 0.1f);
        EXPECT_EQ(s->main.speed, 0.0f);
        // Each module's own validation ran after its node.
        EXPECT_EQ(s->modules.initial.startLifetime.scalar, 0.05f);
        // Evaluating as well as reading the scalar shows that the repair reaches the curve's
        // result. A repaired scalar with an evaluation still based on the stored 0 would pass the
        // line above and fail here.
        EXPECT_FLOAT_EQ(s->modules.initial.startLifetime.Evaluate(0.5f, 0.5f), 0.05f);
        EXPECT_EQ(s->modules.shape.radius, 0.01f);
        const UVModule& uv = *s->modules.uv;
        EXPECT_EQ(uv.tilesX, 1);
        EXPECT_EQ(uv.tilesY, 4);
        EXPECT_EQ(uv.rowIndex, 3);
        // The fraction is cut off, not rounded: 2.9 becomes 2, where rounding would give 3.
        EXPECT_EQ(uv.cycles, 2.0f);
        EXPECT_EQ(uv.frameOverTime.scalar, 1.0f);
    }

    // Writers validate too: a bad value set in memory is written clamped.
    StoredParticleSystem edited;
    edited.main.startDelay = -4.0f;
    edited.modules.uv->tilesX = 0;
    // The written bytes are dropped on purpose. Writing repairs the object itself, and the checks
    // below look at that object, so a caller that writes its settings may find them changed
    // afterwards.
    WriteValue(edited);
    EXPECT_EQ(edited.main.startDelay, 0.0f);
    EXPECT_EQ(edited.modules.uv->tilesX, 1);
}

// A count of 255 exceeds the four burst slots, so using it as a loop limit over cnt and time would
// run past their ends. The reader lowers it to 4 and keeps the stored bursts and the rate.
TEST(ParticleModules, BurstCountAboveFourIsReportedAndReadAsFour)
{
    std::vector<std::uint8_t> native = LoadHexFixture("EmissionModuleBurstCount255.hex");
    ThreadSafeMessageCapture capture;
    ExpectRecordInEveryReader<EmissionModule>(native, {},
                                              [](EmissionModule& m)
                                              {
                                                  EXPECT_EQ(m.m_BurstCount, 4);
                                                  EXPECT_EQ(m.cnt[3], 4);
                                                  EXPECT_EQ(m.time[2], 1.5f);
                                                  EXPECT_EQ(m.rate.scalar, 10.0f);
                                              });
    // This report is not limited to once: the single helper call above is expected to produce
    // four, while the curve-state test below gets one report from three reads.
    EXPECT_EQ(capture.CountContaining("EmissionModule: a burst count of 255"), 4);

    // Written back as read, with the bounded count.
    EmissionModule read;
    ReadValue<BinaryReader>(native, read);
    // The count starts four bytes before the end of the record. 255 fits in one byte, so replacing
    // that byte with 4 gives the complete expected record.
    native[native.size() - 4] = 4;
    EXPECT_EQ(WriteValue(read), native);
}

TEST(ParticleModules, CurveStateOutsideZeroToThreeIsReportedOnceAndReadAsConstant)
{
    std::vector<std::uint8_t> native = LoadHexFixture("EmissionModuleBurstCount255.hex");
    native[kRateStateOffset] = 7;
    // Messages logged only once are remembered across tests in the same process. Without this
    // reset an earlier report of the same text could suppress the one counted below.
    ClearLogMessagesOnce();
    ThreadSafeMessageCapture capture;
    for (int i = 0; i < 3; ++i)
    {
        EmissionModule read;
        ReadValue<BinaryReader>(native, read);
        EXPECT_EQ(read.rate.minMaxState, kMinMaxCurveScalar);
        // State 7 names no curve mode, so the value falls back to the stored scalar of 10 at any
        // time and random factor.
        EXPECT_EQ(read.rate.Evaluate(0.5f, 1.0f), 10.0f);
    }
    EXPECT_EQ(capture.CountContaining("EmissionModule: a stored curve state of 7"), 1);
}

TEST(ParticleModules, VersionOneConeReadsWithRandomDirection)
{
    const std::vector<std::uint8_t> stored = LoadHexFixture("ShapeModuleV1Cone.hex");
    StoredShapeModuleV1 layout;
    const TypeTree v1 = GenerateTree(layout);
    // Checked first because the upgrade depends on the version in the tree. With another version
    // the reads below would no longer exercise it.
    ASSERT_EQ(v1.Root().GetNode().m_Version, 1);
    ShapeModule shape;
    ReadConverting(stored, v1, shape);
    EXPECT_EQ(shape.type, kParticleShapeCone);
    EXPECT_EQ(shape.radius, 2.0f);
    EXPECT_EQ(shape.angle, 30.0f);
    EXPECT_TRUE(shape.randomDirection);

    // Another shape of version 1 keeps the default; a current record keeps
    // whatever it stores.
    std::vector<std::uint8_t> box = stored;
    // Only the low byte of type is replaced. That is enough in this native record because shape
    // types are small numbers whose upper bytes are 0.
    box[4] = kParticleShapeBox;
    ShapeModule boxShape;
    ReadConverting(box, v1, boxShape);
    EXPECT_FALSE(boxShape.randomDirection);

    // Same cone, but described by a current tree: randomDirection is stored as false and must stay
    // false. This shows that the upgrade looks at the version and not at the shape type alone.
    ShapeModule current;
    current.type = kParticleShapeCone;
    const std::vector<std::uint8_t> written = WriteValue(current);
    ShapeModule reread;
    ReadConverting(written, GenerateTree(current), reread);
    EXPECT_FALSE(reread.randomDirection);
}

TEST(ParticleModules, ShapeRecordWithoutRandomDirectionKeepsTheField)
{
    const std::vector<std::uint8_t> stored = LoadHexFixture("ShapeModuleNoRandomDirection.hex");
    StoredShapeModuleV1 layout;
    // Raising the version keeps the upgrade out of the way, so the only difference from a current
    // record is the absent field.
    layout.version = ShapeModule::kVersion;
    const TypeTree tree = GenerateTree(layout);
    // Both starting values are needed. With false alone, a reader that reset the field to its
    // default would pass as well.
    for (bool before : {false, true})
    {
        ShapeModule shape;
        shape.randomDirection = before;
        ReadConverting(stored, tree, shape);
        EXPECT_FALSE(shape.enabled);
        EXPECT_EQ(shape.type, kParticleShapeBox);
        EXPECT_EQ(shape.boxZ, 0.5f);
        EXPECT_EQ(shape.randomDirection, before);
    }
}

// Reading a module by itself does not repair it: the radius stays 0 until Validate runs, and only
// then becomes 0.01. The final write therefore gives back the stored 0 byte for byte.
TEST(ParticleModules, ShapeRadiusZeroReadsAsTheSmallestRadius)
{
    const std::vector<std::uint8_t> native = LoadHexFixture("ShapeModuleV2RadiusZero.hex");
    ExpectRecordInEveryReader<ShapeModule>(native, {},
                                           [](ShapeModule& m)
                                           {
                                               EXPECT_EQ(m.radius, 0.0f);
                                               EXPECT_EQ(m.arc, 180.0f);
                                               EXPECT_EQ(m.placementMode, 2);
                                               EXPECT_EQ(m.m_Mesh.instanceID,
                                                         7); // without file references: the file ID
                                               EXPECT_TRUE(m.randomDirection);
                                               // What the settings run after the node.
                                               m.Validate();
                                               EXPECT_EQ(m.radius, 0.01f);
                                           });
    ShapeModule read;
    ReadValue<BinaryReader>(native, read);
    EXPECT_EQ(WriteValue(read), native);
}

// Both records hold the range (2, 2). Size lowers the lower bound to 1.999, while rotation raises
// the upper one to 2.001, so the two must not be merged into one shared repair. Either way the
// bounds end up 0.001 apart.
TEST(ParticleModules, EqualSpeedBoundsAreSeparatedTheWayEachModuleMovesThem)
{
    ExpectRecordInEveryReader<SizeBySpeedModule>(LoadHexFixture("SizeBySpeedModuleRange22.hex"), {},
                                                 [](SizeBySpeedModule& m)
                                                 {
                                                     EXPECT_TRUE(m.enabled);
                                                     m.Validate();
                                                     EXPECT_EQ(m.range, Vector2f(1.999f, 2.0f));
                                                 });
    ExpectRecordInEveryReader<RotationBySpeedModule>(
        LoadHexFixture("RotationBySpeedModuleRange22.hex"), {},
        [](RotationBySpeedModule& m)
        {
            m.Validate();
            EXPECT_EQ(m.range, Vector2f(2.0f, 2.001f));
        });
    const std::vector<std::uint8_t> native = LoadHexFixture("SizeBySpeedModuleRange22.hex");
    SizeBySpeedModule read;
    // No Validate here, so the equal bounds survive the read and are written back unchanged.
    ReadValue<BinaryReader>(native, read);
    EXPECT_EQ(WriteValue(read), native);
}

TEST(ParticleModules, CollisionRecordWithSixPlanesReadsAndWritesBackInBothOrders)
{
    const std::vector<std::uint8_t> native = LoadHexFixture("CollisionModuleLE.hex");
    const std::vector<std::uint8_t> swapped = LoadHexFixture("CollisionModuleBE.hex");
    // 113 is 28 x 4 + 1, so the record ends on a single byte without padding to a multiple of
    // four.
    ASSERT_EQ(native.size(), 113u);
    ExpectRecordInEveryReader<CollisionModule>(native, swapped,
                                               [](const CollisionModule& m)
                                               {
                                                   EXPECT_TRUE(m.enabled);
                                                   EXPECT_EQ(m.type, 1);
                                                   // The stored IDs are 2, 4, 6 and so on, different
                                                   // for each slot, so planes read in the wrong order
                                                   // or from the wrong offset show up with their index.
                                                   for (int i = 0; i < CollisionModule::kMaxPlanes; ++i)
                                                       EXPECT_EQ(m.planes[i].instanceID, 2 * (i + 1)) << i;
                                                   EXPECT_EQ(m.dampen, 0.25f);
                                                   EXPECT_EQ(m.bounce, 0.5f);
                                                   EXPECT_EQ(m.energyLossOnCollision, 0.125f);
                                                   EXPECT_EQ(m.minKillSpeed, 2.0f);
                                                   EXPECT_EQ(m.particleRadius, 1.5f);
                                                   EXPECT_EQ(m.collidesWith, 0x101u);
                                                   EXPECT_EQ(m.quality, 2);
                                                   EXPECT_EQ(m.voxelSize, 0.75f);
                                                   EXPECT_TRUE(m.collisionMessages);
                                               });
    CollisionModule plain, fromSwapped;
    ReadValue<BinaryReader>(native, plain);
    EXPECT_EQ(WriteValue(plain), native);
    ReadValue<SwappedBinaryReader>(swapped, fromSwapped, kTransferSwapEndianness);
    EXPECT_EQ(WriteValue(fromSwapped), native);
}
