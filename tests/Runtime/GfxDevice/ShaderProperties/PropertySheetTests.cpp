/*
 * Checks how a PropertySheet stores values and keeps a texture in step with the vectors that
 * describe it. Entries are grouped by kind, so adding one may shift the ranges behind it, and
 * values are found again by name. Setting a texture goes through its TexEnv, which resolves the id
 * to bind, while the sheet holds the companions _ST, _TexelSize and _HDR as ordinary vectors.
 * Those must follow each assignment, scale change and clearing. Copies get their own TexEnvs, so
 * the last test also covers ownership and reference counts.
 */
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"

#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/PropertyNameTestSupport.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Glintform;

namespace
{
// Compares exactly, without a tolerance, because several tests depend on differences of less than
// one millionth.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
    EXPECT_EQ(actual.w, expected.w) << what;
}

// Counts the notifications a sheet sends to its owner. The sheet keeps only a pointer to it, so it
// has to be alive whenever the sheet is changed.
struct CountingOwner : PropertySheetOwner
{
    int changes = 0;
    void SetPropertiesChanged() override { ++changes; }
};

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        world = &InstallFakeShaderServices();
    }
    void TearDown() override { UninstallFakeShaderServices(); }

    // EXPECT_GE does not end the test, so the offset is checked again before it is used; a missing
    // companion gives a default vector and a failed expectation.
    Vector4f Companion(const PropertySheet& sheet, const char* name) const
    {
        const int offset = sheet.FindVector(Name(name));
        EXPECT_GE(offset, 0) << name;
        return offset >= 0 ? sheet.GetVectorAt(offset) : Vector4f();
    }
    // Works only for a texture that is already in the sheet, since a result of -1 from FindTexture
    // is not checked.
    TexEnv& Env(const PropertySheet& sheet, const char* name) const
    {
        return *sheet.GetTextureEntry(sheet.FindTexture(Name(name))).texEnv;
    }

    FakeShaderWorld* world = nullptr;
    PropertySheet sheet{kMemShader};
};
} // namespace

TEST_F(PropertySheetTest, KindsAreGroupedAndOneIdMayHoldOneValuePerKind)
{
    sheet.SetVector(Name("_VecA"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(Name("_Shared"), Vector4f(5, 6, 7, 8));
    sheet.SetMatrix(Name("_Mat"), Matrix4x4f());
    sheet.SetComputeBuffer(Name("_Buf"), 12);
    // Entry k is where kind k begins, and the last entry is the total count. Here there are no
    // floats, vectors at 0 to 2, the matrix at 2, no textures, and the buffer at 3.
    const int before[6] = {0, 0, 2, 3, 3, 4};
    for (int k = 0; k <= kShaderPropKindCount; ++k)
        ASSERT_EQ(sheet.GetKindBegin(k), before[k]) << k;

    // A float added after the vectors goes in front of them; every later range shifts by one.
    sheet.SetFloat(Name("_Shared"), 0.5f);
    const int after[6] = {0, 1, 3, 4, 4, 5};
    for (int k = 0; k <= kShaderPropKindCount; ++k)
        EXPECT_EQ(sheet.GetKindBegin(k), after[k]) << k;
    // The name now has a float and a vector entry. The search by name alone returns the first,
    // which is the float at index 0.
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Shared")), 0);

    // Offsets are looked up again after the insertion, as those found earlier may no longer be
    // right.
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(sheet.FindFloat(Name("_Shared"))), 0.5f);
    ExpectVector(sheet.GetVectorAt(sheet.FindVector(Name("_Shared"))), Vector4f(5, 6, 7, 8), "vector");
    ExpectVector(sheet.GetVectorAt(sheet.FindVector(Name("_VecA"))), Vector4f(1, 2, 3, 4), "first vector");
    EXPECT_EQ(sheet.GetComputeBufferAt(sheet.FindComputeBuffer(Name("_Buf"))), 12);
    // The name exists as a vector, but a search within another kind does not find it.
    EXPECT_EQ(sheet.FindFloat(Name("_VecA")), -1);
    EXPECT_EQ(sheet.FindTexture(Name("_Shared")), -1);

    // Overwriting keeps the count and the offset.
    const int offset = sheet.FindFloat(Name("_Shared"));
    sheet.SetFloat(Name("_Shared"), 2.0f);
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    EXPECT_EQ(sheet.FindFloat(Name("_Shared")), offset);
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(offset), 2.0f);
}

TEST_F(PropertySheetTest, TextureAddsItsCompanionsFirstWithInitialValues)
{
    // Even a null texture creates the entry, and its three companions with it, which makes four
    // properties.
    sheet.SetTexture(Name("_MainTex"), nullptr);
    ASSERT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetPropertyName(0), Name("_MainTex_ST"));
    EXPECT_EQ(sheet.GetPropertyName(1), Name("_MainTex_TexelSize"));
    EXPECT_EQ(sheet.GetPropertyName(2), Name("_MainTex_HDR"));
    EXPECT_EQ(sheet.GetPropertyName(3), Name("_MainTex"));
    // The flag marks vectors that came along with a texture. The texture entry itself does not
    // carry it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sheet.GetFlags(i), kShaderPropFlagTextureCompanion) << i;
    EXPECT_EQ(sheet.GetFlags(3), 0);
    ExpectVector(Companion(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0), "_ST");
    ExpectVector(Companion(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1), "_TexelSize");
    ExpectVector(Companion(sheet, "_MainTex_HDR"), FakeDecodeValues(0, 0), "_HDR");

    const TexturePropertyEntry entry = sheet.GetTextureEntry(sheet.FindTexture(Name("_MainTex")));
    // The texture entry stores the offset of its _ST vector, and so does the TexEnv. Both have to
    // agree with what a search by name finds.
    EXPECT_EQ(entry.stOffset, sheet.FindVector(Name("_MainTex_ST")));
    EXPECT_EQ(entry.texEnv->GetOwnerSheet(), &sheet);
    EXPECT_EQ(entry.texEnv->GetExpectedDimension(), kTexDimAny);
    EXPECT_EQ(entry.texEnv->GetSTOffset(), entry.stOffset);

    // The gamma flag is added to the companion flag and does not replace it.
    sheet.SetGammaFlag(0);
    EXPECT_EQ(sheet.GetFlags(0), kShaderPropFlagTextureCompanion | kShaderPropFlagGamma);
}

TEST_F(PropertySheetTest, AssignedTextureFillsCompanionsAndDecodesLinearOnlyInLinearSpace)
{
    FakeTexture texture;
    texture.id = 41;
    texture.width = 64;
    texture.height = 32;
    texture.usageMode = 2;
    texture.storedColorSpace = 1;

    sheet.SetTexture(Name("_Tex"), texture.Get());
    EXPECT_EQ(Env(sheet, "_Tex").GetResolvedTextureID(), 41);
    EXPECT_EQ(Env(sheet, "_Tex").GetCurrentDimension(), 2);
    // The order is 1/width, 1/height, width, height.
    ExpectVector(Companion(sheet, "_Tex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32), "texel size");
    // The texture is stored with colour space 1, but the active one is still 0, so the decode
    // values are those for 0.
    ExpectVector(Companion(sheet, "_Tex_HDR"), FakeDecodeValues(2, 0), "gamma decode");

    // The decode values are worked out when a texture is assigned, so the same texture is set
    // again after the switch.
    world->activeColorSpace = 1;
    sheet.SetTexture(Name("_Tex"), texture.Get());
    ExpectVector(Companion(sheet, "_Tex_HDR"), FakeDecodeValues(2, 1), "linear decode");

    // Clearing puts the companions back to their initial values, so that the size of the old
    // texture does not linger.
    sheet.SetTexture(Name("_Tex"), nullptr);
    EXPECT_EQ(Env(sheet, "_Tex").GetAssignedTextureID(), 0);
    ExpectVector(Companion(sheet, "_Tex_TexelSize"), Vector4f(1, 1, 1, 1), "cleared texel size");
    ExpectVector(Companion(sheet, "_Tex_HDR"), FakeDecodeValues(0, 0), "cleared decode");
    EXPECT_TRUE(world->errors.empty());
}

TEST_F(PropertySheetTest, CubemapIntoA2DPropertyIsReportedAndStillBound)
{
    // This property expects a 2D texture, unlike one created by SetTexture, which accepts any
    // dimension. release() hands the TexEnv over to the sheet.
    auto env = std::make_unique<TexEnv>();
    env->InitFromParsed("", kTexDim2D);
    sheet.AddTextureProperty(Name("_Detail"), env.release());
    FakeTexture cube;
    cube.id = 9;
    cube.dimension = kTexDimCube;

    sheet.SetTexture(Name("_Detail"), cube.Get());
    bool found = false;
    // Searches all errors for the expected text, so further messages do not make the test fail.
    for (const std::string& error : world->errors)
        found |= error == "Error assigning cubemap texture to 2D texture property '_Detail': Dimensions must match";
    EXPECT_TRUE(found);
    // The mismatch is only reported: the cube is bound and its dimension becomes the current one.
    EXPECT_EQ(Env(sheet, "_Detail").GetResolvedTextureID(), 9);
    EXPECT_EQ(Env(sheet, "_Detail").GetCurrentDimension(), kTexDimCube);
}

TEST_F(PropertySheetTest, ScaleAndOffsetSnapInTheTexEnvButNotInST)
{
    // About 5e-7 away from 1, the scale becomes exactly 1 in the TexEnv, while the _ST vector
    // keeps the value as given. The same applies to an offset close to 0 below.
    sheet.SetTextureScale(Name("_Tex"), 1.0000005f, 1.0f);
    EXPECT_EQ(Env(sheet, "_Tex").GetScaleX(), 1.0f);
    EXPECT_EQ(Env(sheet, "_Tex").GetScaleY(), 1.0f);
    EXPECT_EQ(Companion(sheet, "_Tex_ST").x, 1.0000005f);

    sheet.SetTextureOffset(Name("_Tex"), 5e-7f, 0.0f);
    EXPECT_EQ(Env(sheet, "_Tex").GetOffsetX(), 0.0f);
    EXPECT_EQ(Companion(sheet, "_Tex_ST").z, 5e-7f);

    // Beyond the tolerance values are kept as given.
    sheet.SetTextureScale(Name("_Tex"), 1.00001f, 1.0f);
    EXPECT_EQ(Env(sheet, "_Tex").GetScaleX(), 1.00001f);

    // The placement setter writes "_ST" from the snapped values.
    FakeTexture texture;
    texture.id = 3;
    // Both scales lie within the tolerance, one above 1 and one below, and end up as 1. The offset
    // 0.25 is far from a snapping point and stays.
    sheet.SetTextureWithPlacement(Name("_Tex"), texture.Get(), 1.0000005f, 0.9999995f, 0.25f, 0.0f);
    ExpectVector(Companion(sheet, "_Tex_ST"), Vector4f(1, 1, 0.25f, 0), "placement");
}

TEST_F(PropertySheetTest, TextureByIDAppliesUVScaleToSTAndTellsTheOwner)
{
    CountingOwner owner;
    sheet.SetOwner(&owner);
    sheet.SetTextureScale(Name("_Grab"), 2.0f, 4.0f);
    // The last two arguments are a UV scale that is multiplied into _ST: 2 * 0.5 = 1 and 4 * 0.25
    // = 1.
    sheet.SetTextureByID(Name("_Grab"), 17, 64, 32, 1.0f / 64, 1.0f / 32, 0.5f, 0.25f);
    EXPECT_EQ(Env(sheet, "_Grab").GetResolvedTextureID(), 17);
    ExpectVector(Companion(sheet, "_Grab_ST"), Vector4f(1.0f, 1.0f, 0, 0), "_ST");
    ExpectVector(Companion(sheet, "_Grab_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32), "texel size");
    // Two calls were made since the owner was set, but only one of them reported a change.
    EXPECT_EQ(owner.changes, 1);

    // Component 0 is the x scale. The UV scale from the earlier call still applies, so _ST gets 6
    // * 0.5 = 3, while the TexEnv keeps the plain 6. Component 3, the y offset, is stored without
    // scaling.
    sheet.SetTextureScaleOffsetComponent(Name("_Grab"), 0, 6.0f);
    sheet.SetTextureScaleOffsetComponent(Name("_Grab"), 3, 0.75f);
    ExpectVector(Companion(sheet, "_Grab_ST"), Vector4f(3.0f, 1.0f, 0, 0.75f), "components");
    EXPECT_EQ(Env(sheet, "_Grab").GetScaleX(), 6.0f);

    // Id 0 clears the texture, and the sizes passed along with it are ignored.
    sheet.SetTextureByID(Name("_Grab"), 0, 64, 32, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Env(sheet, "_Grab").GetResolvedTextureID(), 0);
    ExpectVector(Companion(sheet, "_Grab_TexelSize"), Vector4f(1, 1, 1, 1), "cleared");
}

TEST_F(PropertySheetTest, UnassignedTextureBindsItsDefault)
{
    // Record 0 belongs to the name "white", whose id is 0xC0000000 with index 0.
    world->builtins.GetWritableTexEnvParam(0).resolvedTextureID = 77;

    struct Case
    {
        const char* defaultName;
        bool inGlobalSheet;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"white", false, 77},       // built-in texture record 0
        {"_GlobalTex", true, 55},   // the global sheet's entry
        {"_MissingTex", false, 0},  // a user name the global sheet lacks
        {"", false, 0},             // no default
    };
    PropertySheet* global = GetGlobalShaderState().GetProperties();
    ASSERT_NE(global, nullptr);
    // Has to be set before the loop, because each case looks its default up while the null texture
    // is being assigned.
    global->SetTextureByID(Name("_GlobalTex"), 55, 4, 4, 0.25f, 0.25f, 1, 1);
    for (const Case& c : cases)
    {
        auto env = std::make_unique<TexEnv>();
        env->InitFromParsed(c.defaultName, kTexDim2D);
        // The sheet takes over the pointer, and this reference keeps the TexEnv within reach. It
        // is valid as long as the local sheet lives, which is to the end of the loop body.
        TexEnv& bound = *env;
        PropertySheet local(kMemShader);
        local.AddTextureProperty(Name("_Slot"), env.release());
        // Assigning null is the step that makes the TexEnv resolve its default name to an id.
        local.SetTexture(Name("_Slot"), nullptr);
        EXPECT_EQ(bound.GetResolvedTextureID(), c.expected) << c.defaultName;

        // Binding falls back to the device default of the expected dimension.
        const TexEnvBinding binding = bound.PrepareBinding(3, 4);
        EXPECT_EQ(binding.textureUnit, 3);
        EXPECT_EQ(binding.samplerUnit, 4);
        // A resolved id of 0 is replaced only in the binding, so the shader still gets a texture
        // of the right dimension.
        EXPECT_EQ(binding.textureID, c.expected != 0 ? c.expected : FakeDefaultTexture(kTexDim2D)) << c.defaultName;
    }
    EXPECT_EQ(FastPropertyName{GetPropertyNameID("white")}.index, static_cast<std::int32_t>(0xC0000000u));
}

TEST_F(PropertySheetTest, TextureForBuiltinWritesOutputsAndBuiltinVectors)
{
    FakeTexture texture;
    texture.id = 12;
    texture.width = 8;
    texture.height = 2;
    texture.usageMode = 1;
    TexEnv env;
    Vector4f texelSize;
    // The texel size goes both to the output vector and to built-in vector 108. The decode output
    // is null and is skipped, but built-in vector 112 is still written.
    env.SetTextureForBuiltin(texture.Get(), &texelSize, 108, nullptr, 112);
    EXPECT_EQ(env.GetResolvedTextureID(), 12);
    ExpectVector(texelSize, Vector4f(0.125f, 0.5f, 8, 2), "texel output");
    ExpectVector(world->builtins.GetVectorParam(108), Vector4f(0.125f, 0.5f, 8, 2), "texel built-in");
    ExpectVector(world->builtins.GetVectorParam(112), FakeDecodeValues(1, 0), "decode built-in");

    // Null outputs and indices of -1 mean that nothing but the TexEnv itself is updated.
    env.SetTextureForBuiltin(nullptr, nullptr, -1, nullptr, -1);
    EXPECT_EQ(env.GetResolvedTextureID(), 0);
}

TEST_F(PropertySheetTest, CopiesCloneTexEnvsAndStayIndependent)
{
    CountingOwner owner;
    sheet.SetOwner(&owner);
    sheet.SetFloat(Name("_F"), 1.0f);
    sheet.SetTextureByID(Name("_Tex"), 5, 2, 2, 0.5f, 0.5f, 1, 1);

    PropertySheet* copy = PropertySheet::CreateCopy(kMemShader, sheet);
    TexEnv& copied = Env(*copy, "_Tex");
    EXPECT_NE(&copied, &Env(sheet, "_Tex"));
    // A cloned TexEnv must point to the sheet it now lives in; the owner, by contrast, is taken
    // over unchanged and shared by both sheets.
    EXPECT_EQ(copied.GetOwnerSheet(), copy);
    EXPECT_EQ(copied.GetResolvedTextureID(), 5);
    EXPECT_EQ(copy->GetOwner(), &owner);
    EXPECT_EQ(copy->GetMemoryUsage(), sheet.GetMemoryUsage());

    // Changes both a plain value and a texture in the copy, and the original must keep 1 and 5.
    copy->SetFloat(Name("_F"), 2.0f);
    copy->SetTextureByID(Name("_Tex"), 6, 2, 2, 0.5f, 0.5f, 1, 1);
    EXPECT_FLOAT_EQ(sheet.GetFloatAt(sheet.FindFloat(Name("_F"))), 1.0f);
    EXPECT_EQ(Env(sheet, "_Tex").GetResolvedTextureID(), 5);

    // CopyFrom replaces what the sheet held, its TexEnvs included.
    PropertySheet other(kMemShader);
    // Gives the target a texture of its own first, to show that CopyFrom removes entries the
    // source does not have.
    other.SetTextureByID(Name("_Other"), 8, 2, 2, 0.5f, 0.5f, 1, 1);
    other.CopyFrom(*copy);
    EXPECT_EQ(other.FindTexture(Name("_Other")), -1);
    EXPECT_EQ(Env(other, "_Tex").GetResolvedTextureID(), 6);
    EXPECT_EQ(Env(other, "_Tex").GetOwnerSheet(), &other);

    // A new copy starts with one reference, so this pair goes to 2 and back to 1. The last Release
    // gives that one up, and the pointer must not be used after it.
    copy->AddRef();
    copy->Release();
    EXPECT_EQ(copy->GetRefCount(), 1);
    copy->Release();
}
