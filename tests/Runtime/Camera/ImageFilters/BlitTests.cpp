// Blit's own copy material across object registries.
#include "Runtime/Camera/ImageFilters/Blit.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Materials/Material/Material.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Runtime/Textures/RenderTexture/RenderTextureTestSupport.h"

namespace
{
class BlitCopyMaterial : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_Mapper = CreateShaderServicesForTest();
    }
    void TearDown() override
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        ListObjectsOfClass(Orvix::Material::kClassID, materials, false);
        for (Object* material : materials)
            DestroyObjectNow(material);
        DestroyShaderServicesForTest(m_Mapper);
        RenderTextureTest::TearDown();
    }

    ScriptMapper* m_Mapper = nullptr;
};
} // namespace

// Run-time IDs restart with each object registry: the copy material kept
// from an earlier world must not resolve to the material that took its ID.
TEST_F(BlitCopyMaterial, IsNotTheMaterialThatTookItsIDInALaterRegistry)
{
    Orvix::Material* first = GetBlitCopyMaterial();
    ASSERT_NE(first, nullptr);
    const InstanceID id = first->GetInstanceID();

    TearDown();
    SetUp();
    // The same steps as the first copy material took: the same ID.
    auto* shader = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, "Internal-BlitCopy.shader"));
    ASSERT_NE(shader, nullptr);
    Orvix::Material* other = Orvix::Material::CreateMaterial(shader, 0);
    ASSERT_EQ(other->GetInstanceID(), id);
    Orvix::Material* copy = GetBlitCopyMaterial();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, other);
    EXPECT_EQ(copy->GetHideFlags(), 61);
    EXPECT_EQ(GetBlitCopyMaterial(), copy);
}
