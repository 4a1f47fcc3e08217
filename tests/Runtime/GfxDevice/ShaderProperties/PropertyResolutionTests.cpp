/*
 * Checks where a shader property's value comes from when several places could supply it. An
 * ordinary name is looked up in the material sheet, then in the global sheet, and finally gets a
 * default for its kind; a built-in id goes straight to the device's values. Each resolve call also
 * reports a packed source, made of a kind and a location, which the tests compare with the offset
 * found in the sheet. Textures add a second condition, as the candidate must also fit the
 * requested dimension.
 */
#include "Runtime/GfxDevice/ShaderProperties/PropertyResolution.h"

#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/PropertyNameTestSupport.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

using namespace Glintform;

namespace
{
// Joins the fake device services with an empty material sheet and an empty global sheet. The tests
// fill these themselves, so a value can only be found where a test put it.
class PropertyResolution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        world = &InstallFakeShaderServices();
        global.SetProperties(&globalSheet);
    }
    void TearDown() override { UninstallFakeShaderServices(); }

    FakeShaderWorld* world = nullptr;
    PropertySheet material{kMemShader};
    PropertySheet globalSheet{kMemShader};
    GlobalShaderState global;
};
} // namespace

TEST_F(PropertyResolution, MaterialThenGlobalThenDefaultWithPackedSources)
{
    // The two sheets hold different values under the same name, so the returned number tells which
    // one was read: 1 for the material, 2 for the global sheet.
    material.SetFloat(Name("_Both"), 1.0f);
    globalSheet.SetFloat(Name("_Both"), 2.0f);
    globalSheet.SetFloat(Name("_GlobalOnly"), 3.0f);
    globalSheet.SetVector(Name("_GlobalVec"), Vector4f(1, 2, 3, 4));

    PropertySource source = 0;
    EXPECT_EQ(ResolveFloatProperty(&material, global, Name("_Both"), &source), 1.0f);
    // The location part is the value's offset in the sheet, the same number that FindFloat
    // returns.
    EXPECT_EQ(source, MakePropertySource(kPropertySourceMaterial, material.FindFloat(Name("_Both"))));
    EXPECT_EQ(ResolveFloatProperty(&material, global, Name("_GlobalOnly"), &source), 3.0f);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceGlobal);
    EXPECT_EQ(GetPropertySourceLocation(source), globalSheet.FindFloat(Name("_GlobalOnly")));
    // A null material is allowed and simply skips the first step.
    EXPECT_EQ(ResolveVectorProperty(nullptr, global, Name("_GlobalVec"), &source).w, 4.0f);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceGlobal);

    // Absent: source 4 and the kind's default; a float is not found as a vector.
    EXPECT_EQ(ResolveVectorProperty(&material, global, Name("_Both"), &source).x, 0.0f);
    EXPECT_EQ(source, MakePropertySource(kPropertySourceDefault, 0));
    // The default for a matrix is the identity, unlike the zeros returned for vectors and floats.
    const Matrix4x4f absent = ResolveMatrixProperty(&material, global, Name("_NoMatrix"), &source);
    EXPECT_TRUE(absent.IsIdentity(0.0f));
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceDefault);

    // No name yet: source 3.
    EXPECT_EQ(ResolveFloatProperty(&material, global, FastPropertyName(), &source), 0.0f);
    // An id that was never set is told apart from a name that is set but found nowhere, though
    // both return the default value.
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceNoName);
    EXPECT_TRUE(ResolveMatrixProperty(&material, global, FastPropertyName(), &source).IsIdentity(0.0f));
}

TEST_F(PropertyResolution, BuiltinIdsReadTheDeviceValues)
{
    // 70 is the index inside the id of _Time, 0x40000000 + 70.
    world->builtins.SetVectorParam(70, Vector4f(5, 6, 7, 8));
    Matrix4x4f view;
    // One changed element is enough to tell this matrix from the identity returned for an absent
    // one.
    view[12] = 3.0f;
    world->builtins.SetMatrixParam(0, view);
    // A sheet entry under a built-in id is never consulted.
    material.SetVector(Name("_Time"), Vector4f(-1, -1, -1, -1));

    PropertySource source = 0;
    EXPECT_EQ(ResolveVectorProperty(&material, global, Name("_Time"), &source).y, 6.0f);
    EXPECT_EQ(source, MakePropertySource(kPropertySourceBuiltin, 70));
    // Read as a float, a built-in vector gives its x component, here 5.
    EXPECT_EQ(ResolveFloatProperty(&material, global, Name("_Time"), &source), 5.0f);
    EXPECT_EQ(ResolveMatrixProperty(&material, global, Name("orvix_MatrixV"), &source)[12], 3.0f);
    // Matrices are indexed separately from vectors, so the location is 0 here and was 70 for
    // _Time.
    EXPECT_EQ(source, MakePropertySource(kPropertySourceBuiltin, 0));
}

TEST_F(PropertyResolution, ComputeBufferHandleZeroFallsThrough)
{
    // A stored handle of 0 counts as not set, so the search goes on to the global sheet and finds
    // 9 there.
    material.SetComputeBuffer(Name("_Particles"), 0);
    globalSheet.SetComputeBuffer(Name("_Particles"), 9);
    PropertySource source = 0;
    EXPECT_EQ(ResolveComputeBufferProperty(&material, global, Name("_Particles"), &source), 9);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceGlobal);

    globalSheet.SetComputeBuffer(Name("_Particles"), 0);
    // With 0 in both sheets the result is 0 as well, but the source now says default and not
    // global.
    EXPECT_EQ(ResolveComputeBufferProperty(&material, global, Name("_Particles"), &source), 0);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceDefault);

    // Once the material has a handle other than 0, the search ends there.
    material.SetComputeBuffer(Name("_Particles"), 4);
    EXPECT_EQ(ResolveComputeBufferProperty(&material, global, Name("_Particles"), &source), 4);
    EXPECT_EQ(source, MakePropertySource(kPropertySourceMaterial, material.FindComputeBuffer(Name("_Particles"))));
}

TEST_F(PropertyResolution, TextureLookupFallsBackByDimension)
{
    PropertySource source = 0;
    // Nothing holds the id (or there is no id): the fall-back record.
    for (std::int32_t id : {GetPropertyNameID("_NoSuchTexture"), -1})
    {
        // The result is a pointer that can be used even when nothing was found: it is the device's
        // shared record for the requested dimension.
        TexEnv* texEnv = ResolveTextureProperty(&material, global, FastPropertyName{id}, kTexDim2D, &source);
        EXPECT_EQ(texEnv, GetDefaultTexEnv(kTexDim2D));
        EXPECT_EQ(texEnv->GetCurrentDimension(), kTexDim2D);
        EXPECT_EQ(texEnv->GetAssignedTextureID(), 0);
        EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceDefault);
        // A texture taken from the fall-back record reports location -1, where the other kinds
        // report 0.
        EXPECT_EQ(GetPropertySourceLocation(source), -1);
    }

    // The ids 41 and 42 show below which of the two textures was picked.
    const FakeTexture flat{41, kTexDim2D};
    const FakeTexture cube{42, kTexDimCube};
    material.SetTexture(Name("_Env"), flat.Get());
    TexEnv* found = ResolveTextureProperty(&material, global, Name("_Env"), kTexDim2D, &source);
    EXPECT_EQ(found->GetAssignedTextureID(), 41);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceMaterial);
    // kTexDimAny accepts whatever the material holds, so the same TexEnv comes back as for the 2D
    // request.
    EXPECT_EQ(ResolveTextureProperty(&material, global, Name("_Env"), kTexDimAny, &source), found);

    // The material's 2D texture does not fit a cube: the global sheet's does.
    globalSheet.SetTexture(Name("_Env"), cube.Get());
    found = ResolveTextureProperty(&material, global, Name("_Env"), kTexDimCube, &source);
    EXPECT_EQ(found->GetAssignedTextureID(), 42);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceGlobal);

    // ... unless the material's property names a built-in default that fits.
    const FastPropertyName blackCube = Name("blackCube");
    ASSERT_TRUE(blackCube.IsBuiltinTexture());
    // Gives the built-in record an id and a cube dimension. The dimension is what makes it fit the
    // request below.
    BuiltinTexEnv& record = world->builtins.GetWritableTexEnvParam(blackCube.BuiltinIndex());
    record.assignedTextureID = 55;
    record.currentDimension = kTexDimCube;
    TexEnv& materialEnv = *material.GetTextureEntry(material.FindTexture(Name("_Env"))).texEnv;
    // The global sheet still holds cube 42, so getting 55 below proves that the default named by
    // the material's property is tried before the global sheet.
    materialEnv.SetDefaultTextureName(blackCube);
    found = ResolveTextureProperty(&material, global, Name("_Env"), kTexDimCube, &source);
    EXPECT_EQ(found->GetAssignedTextureID(), 55);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceBuiltin);
    // The location is the index in the built-in texture table, not an offset in the material.
    EXPECT_EQ(GetPropertySourceLocation(source), blackCube.BuiltinIndex());

    // A built-in id reads the device's record directly.
    found = ResolveTextureProperty(nullptr, global, blackCube, kTexDimCube, &source);
    EXPECT_EQ(found->GetAssignedTextureID(), 55);
    EXPECT_EQ(GetPropertySourceKind(source), kPropertySourceBuiltin);
}
