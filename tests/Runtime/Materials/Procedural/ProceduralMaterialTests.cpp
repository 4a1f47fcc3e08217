// ProceduralMaterial over the procedural material system and the
// procedural-texture engine of our own: input rules, loading behaviours,
// generations reaching the output textures, renderer clones, animation and
// device reloads.
#include "ProceduralTestSupport.h"

#include <initializer_list>

namespace
{
// Drives ProceduralMaterial against a recording device and checks its inputs, loading, generation,
// clones and reloads. A test builds a package and a material with the world's helpers, sets the
// flags or loading behaviour it needs, then runs the after-load step with Load. Tests that wait
// for a generation create SubstanceSystem first, load the output before its material, and pump
// frames with FramesUntilIdle until the image has reached the texture. The results are read from
// the pending count, the upload state and the uploads the device recorded. Objects made outside
// the helpers, such as clones, are handed to Track so that TearDown destroys them.
class ProceduralMaterialTest : public ProceduralWorld
{
protected:
    // Searches from the newest upload back, since the device records uploads of other textures
    // too, and gives null when the texture has none. Look the upload up again after pumping more
    // frames: an earlier result does not follow new uploads.
    const RecordedTextureUpload* LastUploadOf(const Texture& texture) const
    {
        for (auto it = m_Device.textureUploads.rbegin(); it != m_Device.textureUploads.rend(); ++it)
        {
            if (it->texture == texture.GetTextureID())
                return &*it;
        }
        return nullptr;
    }
};

// Fills the scalars from the first component on; an empty list leaves them as constructed. The
// copy has no bound of its own, so the list must fit in value.scalar.
SubstanceInput MakeInput(std::int32_t type, std::int32_t internalType, std::uint32_t flags, float minimum,
                         float maximum, std::initializer_list<float> current)
{
    SubstanceInput input;
    input.name = "input";
    input.type = type;
    input.internalType = internalType;
    input.flags = flags;
    input.minimum = minimum;
    input.maximum = maximum;
    std::copy(current.begin(), current.end(), input.value.scalar);
    return input;
}
} // namespace

TEST_F(ProceduralMaterialTest, SettingAnInputEnumeratesRoundsClampsAndMarksChanges)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 4);
    struct Case
    {
        const char* name;
        SubstanceInput input;
        float value;
        float stored;
        bool marked;
    };
    // The items are 5 and 9. Setting 3 matches neither, so the stored 5 stays and nothing is
    // marked; setting 9 is accepted.
    SubstanceInput enumeration = MakeInput(7, 4, 0, -FLT_MAX, FLT_MAX, {5.0f});
    enumeration.enumValues = {{5, "five"}, {9, "nine"}};
    // Rounding comes before clamping: 2.5 becomes 3, and with limits 0 to 2 that 3 becomes 2. The
    // case with limits of FLT_MAX guards the integer path against limits no integer type can hold:
    // 7.2 must still give 7.
    std::vector<Case> cases = {
        {"enumeration value outside its items", enumeration, 3.0f, 5.0f, false},
        {"enumeration item", enumeration, 9.0f, 9.0f, true},
        {"integer rounds", MakeInput(1, 4, 0, -FLT_MAX, FLT_MAX, {0.0f}), 2.5f, 3.0f, true},
        {"integer rounds, then clamps to 0..2", MakeInput(1, 4, kSubstanceInputClamp, 0.0f, 2.0f, {0.0f}), 2.5f, 2.0f,
         true},
        {"integer at the largest float limits", MakeInput(1, 8, kSubstanceInputClamp, -FLT_MAX, FLT_MAX, {0.0f}),
         7.2f, 7.0f, true},
        {"float clamps", MakeInput(1, 0, kSubstanceInputClamp, 0.0f, 1.0f, {0.0f}), 4.0f, 1.0f, true},
        {"unchanged float", MakeInput(1, 0, 0, -FLT_MAX, FLT_MAX, {0.75f}), 0.75f, 0.75f, false},
        {"no components (image)", MakeInput(1, 5, 0, -FLT_MAX, FLT_MAX, {0.0f}), 1.0f, 0.0f, false},
    };
    for (Case& c : cases)
    {
        // One material serves all the cases, so a change mark left by an earlier case would fail
        // the later ones that expect none.
        material->GetSubstanceData().m_Flags = 0;
        SubstanceValue value;
        value.scalar[0] = c.value;
        material->SetInputValue(c.input, value);
        EXPECT_EQ(c.stored, c.input.value.scalar[0]) << c.name;
        EXPECT_EQ(c.marked, (c.input.flags & kSubstanceInputChangedValue) != 0) << c.name;
        EXPECT_EQ(c.marked, (material->GetSubstanceData().m_Flags & kSubstanceInputChanged) != 0)
            << c.name << ": behaviour 4 keeps the cache away after a change";
    }

    // A texture input is marked even when its texture stays.
    SubstanceInput texture = MakeInput(8, 5, 0, -FLT_MAX, FLT_MAX, {});
    texture.value.texture = 42;
    SubstanceValue same;
    same.texture = 42;
    material->SetInputValue(texture, same);
    EXPECT_EQ(42, texture.value.texture);
    EXPECT_NE(0u, texture.flags & kSubstanceInputChangedValue);
}

// No frames are pumped here, so each accepted update adds one to the pending count and nothing
// takes it away again.
TEST_F(ProceduralMaterialTest, AnimationFollowsItsRateAndATimeGoingBackwards)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 3);
    SubstanceInput time;
    time.name = "$time";
    time.internalType = 0;
    // MakeMaterial adds only the colour and size inputs, so the time input that UpdateAnimation
    // writes has to be added by hand.
    material->GetSubstanceData().m_Inputs.push_back(time);
    auto timeValue = [&] { return material->FindInput("$time")->value.scalar[0]; };

    struct Step
    {
        float time;
        bool updates;
    };
    // The time 1.02 comes only 0.02 after the last update and is skipped; 1.05 is measured from
    // 1.0, not from the skipped call, and updates. Going back to 0.5 updates at once, while
    // repeating 0.5 does not.
    const Step steps[] = {{1.0f, true}, {1.02f, false}, {1.05f, true}, {0.5f, true}, {0.5f, false}};
    for (const Step& step : steps)
    {
        const int before = material->GetPendingGenerations();
        material->UpdateAnimation(step.time);
        EXPECT_EQ(step.updates ? before + 1 : before, material->GetPendingGenerations()) << step.time;
        if (step.updates)
        {
            EXPECT_EQ(step.time, timeValue());
        }
    }
    material->m_AnimationUpdateRate = 0;
    // The time 9 is far past the last update at 0.5, so only the zero rate can hold it back.
    material->UpdateAnimation(9.0f);
    EXPECT_EQ(0.5f, timeValue()) << "rate 0 disables \"$time\"";
}

TEST_F(ProceduralMaterialTest, LoadResolvesPackageAndTexturesOrBreaksTheMaterial)
{
    SubstanceSystem::Create(0);
    SubstanceArchive* package = MakePackage();
    struct Case
    {
        const char* name;
        bool withPackage;
        bool withTextures;
        int behavior;
        bool broken;
    };
    // Missing textures break the material even with its package. A missing package breaks it at
    // behaviour 1 but not at 3, where baked data can stand in.
    const Case cases[] = {
        {"complete", true, true, 0, false},
        {"no textures", true, false, 1, true},
        {"no package", false, true, 1, true},
        {"baked data without its package", false, true, 3, false},
    };
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = MakeMaterial(c.withPackage ? package : nullptr, c.behavior, c.name);
        // MakeMaterial adds one output to every material, so the case without textures has to
        // remove it.
        if (!c.withTextures)
            material->m_Textures.clear();
        Load(*material);
        EXPECT_EQ(c.broken, material->IsBroken()) << c.name;
        FramesUntilIdle();
        EXPECT_FALSE(GetSubstanceSystem()->IsBusy()) << c.name << ": nothing is linked or generated";
        EXPECT_EQ(nullptr, material->GetSubstanceData().GetEngineHandle()) << c.name;
        if (c.withTextures && !c.broken)
        {
            ProceduralTexture* output = material->m_Textures[0];
            // Loading the material makes it the owner of its outputs even when nothing is
            // generated.
            EXPECT_EQ(material, output->GetOwner()) << c.name;
            EXPECT_NE(kProceduralUploadGenerated, output->GetUploadState()) << c.name;
        }
    }
    EXPECT_TRUE(m_Device.textureUploads.empty() ||
                m_Device.textureUploads.back().width == 1) << "placeholders at most";
}

TEST_F(ProceduralMaterialTest, AGenerationAtLoadReachesTheOutputTextureWithAReadableCopy)
{
    SubstanceSystem::Create(0);
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 1);
    // Set before the load, since the generation queued there must already know to keep a readable
    // copy.
    material->GetSubstanceData().m_Flags |= kSubstanceReadable;
    ProceduralTexture* output = material->m_Textures[0];
    Load(*output);
    Load(*material);
    // Behaviour 1 queues the generation inside Load, before a single frame has run.
    EXPECT_EQ(1, material->GetPendingGenerations());
    FramesUntilIdle();

    EXPECT_EQ(0, material->GetPendingGenerations());
    EXPECT_EQ(kProceduralUploadGenerated, output->GetUploadState());
    EXPECT_EQ(4, output->GetDataWidth());
    // The size input holds log2 sides 2 and 2, so the levels are 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(3, output->GetStoredMipCount()) << "the full chain of 4 x 4";
    const RecordedTextureUpload* upload = LastUploadOf(*output);
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(kTexFormatRGBA32, upload->format);
    ASSERT_GE(upload->pixels.size(), 4u);
    // The package's colour 0.2, 0.4, 0.6, 1 times 255 gives these bytes.
    EXPECT_EQ((std::vector<int>{51, 102, 153, 255}), (std::vector<int>(upload->pixels.begin(), upload->pixels.begin() + 4)));
    EXPECT_EQ(std::size_t(4 * 4 * 4), output->GetBakedData().size()) << "the readable copy of level 0";

    // A changed input generates again with the new value.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    material->SetInputByName("colour", red);
    // The test asks for the new generation itself after changing the input.
    material->RequestRegeneration();
    FramesUntilIdle();
    upload = LastUploadOf(*output);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>(upload->pixels.begin(), upload->pixels.begin() + 4)));
    EXPECT_EQ(0, material->GetPendingGenerations());
}

TEST_F(ProceduralMaterialTest, AClonedMaterialKeepsItsTexturesUntilItsFirstRegeneration)
{
    SubstanceSystem::Create(0);
    ProceduralMaterial* source = MakeMaterial(MakePackage(), 1);
    ProceduralTexture* output = source->m_Textures[0];
    Load(*output);
    Load(*source);
    FramesUntilIdle();

    auto* clone = dynamic_cast<ProceduralMaterial*>(source->CloneForInstance());
    ASSERT_NE(nullptr, clone);
    // CloneForInstance creates the object outside the fixture's helpers, so it must be tracked
    // here.
    Track(clone);
    EXPECT_EQ(output, clone->m_Textures[0].Get()) << "the same texture until it regenerates";
    EXPECT_EQ(source, output->GetOwner());
    const std::uint32_t flags = clone->GetSubstanceData().m_Flags;
    EXPECT_NE(0u, flags & kSubstanceRecreateOutputs);
    EXPECT_NE(0u, flags & kSubstanceKeepLinkedData);

    clone->RequestRegeneration();
    // Read before any frame is pumped: RequestRegeneration itself swaps in the clone's own
    // texture. That texture remembers the device texture of the one it replaces.
    ProceduralTexture* own = clone->m_Textures[0];
    ASSERT_NE(nullptr, own);
    Track(own);
    EXPECT_NE(output, own);
    EXPECT_EQ(clone, own->GetOwner());
    EXPECT_EQ(output->GetTextureID(), own->GetReplacedTextureID());
    FramesUntilIdle();
    EXPECT_EQ(kProceduralUploadGenerated, own->GetUploadState());
    EXPECT_EQ(0, clone->GetPendingGenerations());
    EXPECT_FALSE(clone->IsBroken());
}

TEST_F(ProceduralMaterialTest, ARendererInstanceOfAProceduralMaterialIsAProceduralClone)
{
    ProceduralMaterial* source = MakeMaterial(MakePackage(), 0);
    Load(*source);
    // This second material only plays the part of the renderer that will own the instance; its
    // textures are not used.
    ProceduralMaterial* renderer = MakeMaterial(MakePackage(), 0, "renderer object");
    Orvix::Material* instance = Orvix::Material::GetInstanceForRenderer(source, *renderer);
    ASSERT_NE(nullptr, instance);
    Track(instance);
    EXPECT_EQ(ProceduralMaterial::kClassID, instance->GetClassID());
    EXPECT_STREQ("Rock (Instance)", instance->GetName());
    EXPECT_EQ(source->m_Textures[0], static_cast<ProceduralMaterial*>(instance)->m_Textures[0]);
}

TEST_F(ProceduralMaterialTest, ADeviceReloadUnloadsGeneratedOutputsAndGeneratesThemAgain)
{
    SubstanceSystem::Create(0);
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 1);
    ProceduralTexture* output = material->m_Textures[0];
    Load(*output);
    Load(*material);
    FramesUntilIdle();
    ASSERT_EQ(kProceduralUploadGenerated, output->GetUploadState());
    // Counts taken before the reload, so that its own deletes and uploads can be told from those
    // of the first generation.
    const std::size_t deletes = m_Device.deletedTextures.size();
    const std::size_t uploads = m_Device.textureUploads.size();

    // No frames are pumped after this call, so the checks below also show that the new generation
    // has finished by the time it returns.
    Texture::ReloadAll(true, true, false);
    EXPECT_GT(m_Device.deletedTextures.size(), deletes);
    EXPECT_GT(m_Device.textureUploads.size(), uploads) << "generated again while the reload waited";
    EXPECT_EQ(kProceduralUploadGenerated, output->GetUploadState());
    EXPECT_EQ(4, output->GetDataWidth());
    EXPECT_EQ(0, material->GetPendingGenerations());
}
