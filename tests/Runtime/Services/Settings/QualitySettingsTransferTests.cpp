// The serialized form of QualitySettings against hand-written fixtures, and
// the conversions of older stored versions.
#include "Runtime/Services/Settings/QualitySettings.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "SettingsTestSupport.h"

namespace
{
// The alignment bits the generator adds beside a field's own meta flags.
constexpr TransferMetaFlags kAlignBits = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;

class QualitySettingsTransferTest : public SettingsTest
{
protected:
    // The object starts with the six default levels and index 5, so a reader has to replace the
    // list and not just fill it.
    QualitySettings* NewQualitySettings()
    {
        QualitySettings* quality = CreateObject<QualitySettings>();
        quality->Reset();
        return quality;
    }
};

void ExpectFixtureLevel(const QualitySettings& quality)
{
    // Guards the index below, and shows that the reader dropped the other default levels.
    ASSERT_EQ(1u, quality.GetLevels().size());
    const QualitySetting& level = quality.GetLevels()[0];
    EXPECT_EQ("Low", level.name);
    EXPECT_EQ(1, level.pixelLightCount);
    EXPECT_EQ(2, level.shadows);
    EXPECT_EQ(3, level.shadowResolution);
    EXPECT_EQ(0, level.shadowProjection);
    EXPECT_EQ(4, level.shadowCascades);
    EXPECT_EQ(50.0f, level.shadowDistance);
    EXPECT_EQ(2.5f, level.shadowNearPlaneOffset);
    EXPECT_EQ(0.25f, level.shadowCascade2Split);
    // The three stored parts are 0.125, 0.5 and 0.75, all different, so reading the last one also
    // catches a shifted or reordered vector.
    EXPECT_EQ(0.75f, level.shadowCascade4Split.z);
    EXPECT_EQ(2, level.blendWeights);
    EXPECT_EQ(1, level.textureQuality);
    EXPECT_EQ(2, level.anisotropicTextures);
    EXPECT_EQ(4, level.antiAliasing);
    // In stored order the four booleans alternate between true and false, so swapping two
    // neighbours or slipping by one byte breaks one of these two checks.
    EXPECT_TRUE(level.softParticles && level.realtimeReflectionProbes);
    EXPECT_FALSE(level.softVegetation || level.billboardsFaceCameraPosition);
    EXPECT_EQ(2, level.vSyncCount);
    EXPECT_EQ(1.5f, level.lodBias);
    EXPECT_EQ(3, level.maximumLODLevel);
    EXPECT_EQ(256, level.particleRaycastBudget);
    EXPECT_EQ(0, quality.GetCurrentIndex());
    EXPECT_EQ(1, quality.GetStrippedMaximumLODLevel());
}

// A level as version 1 stored it: a vertical-sync switch after the booleans
// and no divider.
struct QualitySettingV1
{
    // Borrowed only to hold the values. The fields are transferred one by one below, so neither
    // the version nor the vSyncCount of the current type enters this layout.
    QualitySetting level;
    bool syncToVBL = false;

    // The same type name as the current level, so that stored data of this shape is taken for an
    // older QualitySetting.
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The current level is version 2; the lower number is what marks the data as needing
        // conversion.
        transfer.SetVersion(1);
        // Names, types and order from here on describe the bytes of the version 3 fixture. Moving
        // or dropping a line would make the generated tree disagree with that file, and every
        // later value would be read from the wrong place.
        transfer.Transfer(level.name, "name");
        transfer.Transfer(level.pixelLightCount, "pixelLightCount");
        transfer.Transfer(level.shadows, "shadows");
        transfer.Transfer(level.shadowResolution, "shadowResolution");
        transfer.Transfer(level.shadowProjection, "shadowProjection");
        transfer.Transfer(level.shadowCascades, "shadowCascades");
        transfer.Transfer(level.shadowDistance, "shadowDistance");
        transfer.Transfer(level.shadowNearPlaneOffset, "shadowNearPlaneOffset");
        transfer.Transfer(level.shadowCascade2Split, "shadowCascade2Split");
        transfer.Transfer(level.shadowCascade4Split, "shadowCascade4Split");
        transfer.Transfer(level.blendWeights, "blendWeights");
        transfer.Transfer(level.textureQuality, "textureQuality");
        transfer.Transfer(level.anisotropicTextures, "anisotropicTextures");
        transfer.Transfer(level.antiAliasing, "antiAliasing");
        transfer.Transfer(level.softParticles, "softParticles");
        transfer.Transfer(level.softVegetation, "softVegetation");
        transfer.Transfer(level.realtimeReflectionProbes, "realtimeReflectionProbes");
        transfer.Transfer(level.billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
        // Has no field of its own in the current level: on becomes a vSyncCount of 1 and off
        // becomes 0.
        transfer.Transfer(syncToVBL, "syncToVBL");
        // Five single-byte booleans come before this point, so padding is needed before lodBias.
        // Without it the stored padding would be read as part of the number.
        transfer.Align();
        transfer.Transfer(level.lodBias, "lodBias");
        transfer.Transfer(level.maximumLODLevel, "maximumLODLevel");
        transfer.Transfer(level.particleRaycastBudget, "particleRaycastBudget");
        transfer.Align();
    }
};

// Versions 2 and 3: the levels as fields named after them.
template <int Version> struct QualitySettingsWithNamedLevels
{
    int defaultMobileQuality = 0;
    // Only two of the six levels are present. Fastest belongs at index 0 and Good at index 3, so
    // the conversion has to place them by name and not by position.
    QualitySettingV1 fastest;
    QualitySettingV1 good;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The template parameter changes nothing but this number, which is why one set of fixture
        // bytes can serve both versions.
        transfer.SetVersion(Version);
        transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(fastest, "Fastest");
        transfer.Transfer(good, "Good");
    }
};

// Version 4: per-platform defaults beside the level list.
struct QualitySettingsVersion4
{
    int defaultStandaloneQuality = 3;
    int defaultWebPlayerQuality = 3;
    // The only one of the four that is 1. The expected index is also 1, so picking any other
    // default, or keeping the 5 from Reset, would be noticed.
    int defaultMobileQuality = 1;
    int editorQuality = 5;
    std::vector<QualitySetting> levels;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(defaultStandaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(defaultWebPlayerQuality, "m_DefaultWebPlayerQuality");
        transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(editorQuality, "m_EditorQuality");
        // The list already has its present name and uses the current level type, so only the
        // defaults around it and the level names are left to convert.
        transfer.Transfer(levels, "m_QualitySettings");
    }
};
} // namespace

TEST_F(QualitySettingsTransferTest, OneLevelMatchesItsFixtureInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/QualitySettingsV5.hex");
    QualitySettings* written = NewQualitySettings();
    written->GetLevels().clear();
    written->GetLevels().push_back(QualitySetting());
    // Taken after push_back, since growing the vector could move its elements and leave the
    // reference dangling.
    QualitySetting& level = written->GetLevels()[0];
    level.name = "Low";
    level.pixelLightCount = 1;
    level.shadows = 2;
    level.shadowResolution = 3;
    level.shadowProjection = 0;
    level.shadowCascades = 4;
    level.shadowDistance = 50.0f;
    level.shadowNearPlaneOffset = 2.5f;
    level.shadowCascade2Split = 0.25f;
    level.shadowCascade4Split = Vector3f(0.125f, 0.5f, 0.75f);
    level.blendWeights = 2;
    level.textureQuality = 1;
    level.anisotropicTextures = 2;
    level.antiAliasing = 4;
    level.softParticles = true;
    level.realtimeReflectionProbes = true;
    level.vSyncCount = 2;
    level.lodBias = 1.5f;
    level.maximumLODLevel = 3;
    level.particleRaycastBudget = 256;
    // Reset left index 5, which lies outside a list of one. The setter without apply is enough
    // here because only the stored number matters.
    written->SetCurrentIndexNoApply(0);
    written->SetStrippedMaximumLODLevel(1);
    // Compares the whole byte sequence, so a changed order, width or padding fails here before any
    // reader is tried.
    EXPECT_EQ(fixture, Written(*written));

    QualitySettings* plain = NewQualitySettings();
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectFixtureLevel(*plain);

    TypeTree tree;
    // Generated from the object whose bytes were just matched, so the tree fits the fixture
    // exactly. Both the swapped copy and the converting reader rely on that.
    GenerateTypeTree(*written, tree, kTransferNoFlags);
    QualitySettings* swapped = NewQualitySettings();
    ASSERT_TRUE(ReadSwapped(*swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureLevel(*swapped);

    QualitySettings* converted = NewQualitySettings();
    ReadConverting(*converted, tree, fixture);
    ExpectFixtureLevel(*converted);
}

TEST_F(QualitySettingsTransferTest, TypeTreeCarriesVersionsAndMetaFlags)
{
    TypeTree tree;
    GenerateTypeTree(*NewQualitySettings(), tree, kTransferNoFlags);
    EXPECT_STREQ("QualitySettings", tree.Root().Type());
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    struct Field
    {
        const char* path;
        const char* type;
        TransferMetaFlags flags;
    };
    // Children carry their parent's flags too (the generator's rule).
    const Field fields[] = {
        {"m_CurrentQuality", "int", 0x800},
        {"m_QualitySettings", "vector", 0x800},
        {"m_QualitySettings.Array", "Array", 0x800},
        {"m_QualitySettings.Array.data", "QualitySetting", 0x800},
        {"m_QualitySettings.Array.data.name", "string", 0x800},
        {"m_QualitySettings.Array.data.shadowCascade4Split", "Vector3f", 0x800},
        {"m_QualitySettings.Array.data.shadowCascade4Split.x", "float", 0x800},
        {"m_QualitySettings.Array.data.softVegetation", "bool", 0x801},
        {"m_QualitySettings.Array.data.vSyncCount", "int", 0x800},
        {"m_StrippedMaximumLODLevel", "int", 0},
    };
    for (const Field& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        // An unknown path yields a null cursor, which must not be dereferenced by the checks that
        // follow.
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(field.type, node.Type()) << field.path;
        // The alignment bits depend on where padding falls in the layout, so they are masked out
        // here and checked separately for the field that ends the booleans.
        EXPECT_EQ(field.flags, node.GetNode().m_MetaFlag & ~kAlignBits) << field.path;
    }
    const TypeTreeCursor level = tree.Root().FindChildByPath("m_QualitySettings.Array.data");
    // The level type has its own version, independent of the 5 at the root, so either can move on
    // without the other.
    EXPECT_EQ(2, level.GetNode().m_Version);
    // vSyncCount follows the four booleans, which end on an alignment.
    const TypeTreeCursor billboards = level.FindChildByPath("billboardsFaceCameraPosition");
    EXPECT_NE(0u, billboards.GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_STREQ("vSyncCount", billboards.Next().Name());
}

TEST_F(QualitySettingsTransferTest, NamedLevelFieldsOfVersionsTwoAndThreeBecomeTheList)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/QualitySettingsV3.hex");
    for (const int version : {3, 2})
    {
        SCOPED_TRACE(version);
        TypeTree stored;
        // The version is a template argument and must be known at compile time, so the loop
        // variable cannot be passed on directly.
        if (version == 3)
        {
            QualitySettingsWithNamedLevels<3> layout;
            stored = GenerateTree(layout);
        }
        else
        {
            QualitySettingsWithNamedLevels<2> layout;
            stored = GenerateTree(layout);
        }
        QualitySettings* quality = NewQualitySettings();
        // Cut to two levels so that the conversion has to restore all six before placing Good at
        // index 3, which would otherwise be past the end.
        quality->GetLevels().resize(2);
        ReadConverting(*quality, stored, fixture);
        FinishLoad(*quality);

        ASSERT_EQ(6u, quality->GetLevels().size());
        EXPECT_EQ((std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful",
                                            "Fantastic"}),
                  quality->GetLevelNames());
        // The 4 comes from the fixture bytes. The layout object only supplies the tree, so its own
        // default of 0 plays no part.
        EXPECT_EQ(4, quality->GetCurrentIndex()) << "the mobile default";
        const QualitySetting& fastest = quality->GetLevels()[0];
        const QualitySetting& good = quality->GetLevels()[3];
        // The values checked for these two levels differ from the defaults, which proves they were
        // read: Fastest would have texture quality 1, vSync 0 and budget 4, and Good would have 2
        // pixel lights, distance 40, vSync 1 and no soft particles.
        EXPECT_EQ(3, fastest.textureQuality);
        EXPECT_EQ(1, fastest.vSyncCount) << "syncToVBL on";
        EXPECT_EQ(8, fastest.particleRaycastBudget);
        EXPECT_EQ(3, good.pixelLightCount);
        EXPECT_EQ(50.0f, good.shadowDistance);
        EXPECT_EQ(0, good.vSyncCount) << "syncToVBL off";
        EXPECT_TRUE(good.softParticles && good.softVegetation);
        // Levels the data lacks keep their defaults.
        EXPECT_EQ(150.0f, quality->GetLevels()[5].shadowDistance);
        // Version 2 data sets the projection to 0 on the whole list, including levels it does not
        // contain; from version 3 on they have 1.
        const int projection = version == 2 ? 0 : 1;
        for (const QualitySetting& level : quality->GetLevels())
            EXPECT_EQ(projection, level.shadowProjection) << level.name;
    }
}

TEST_F(QualitySettingsTransferTest, VersionFourTakesTheMobileDefaultAndNamesSixLevels)
{
    // Six is the count that gets the default names. Five levels cannot be matched to them, so they
    // keep the names they were stored with.
    for (const std::size_t count : {6u, 5u})
    {
        SCOPED_TRACE(count);
        QualitySettingsVersion4 layout;
        layout.levels.resize(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            layout.levels[i].name = "Level" + std::to_string(i);
            // The index doubles as a marker: finding 4 at position 4 shows that renaming touched
            // the name alone and kept the order.
            layout.levels[i].pixelLightCount = static_cast<int>(i);
        }
        QualitySettings* quality = NewQualitySettings();
        ReadConverting(*quality, GenerateTree(layout), WriteValue(layout));
        FinishLoad(*quality);
        ASSERT_EQ(count, quality->GetLevels().size());
        EXPECT_EQ(1, quality->GetCurrentIndex());
        EXPECT_EQ(4, quality->GetLevels()[4].pixelLightCount);
        // With six levels the stored "Level4" gives way to the default name at that index; with
        // five it survives.
        EXPECT_EQ(count == 6 ? "Beautiful" : "Level4", quality->GetLevels()[4].name);
    }
}
