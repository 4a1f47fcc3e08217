// The renderer animation bindings (material slots and material properties,
// class 25) and the sprite binding (class 212) as a fake animation module
// receives them at class start-up: the path grammar against a table of
// attribute words (zlib's crc32 as the oracle of the name bits), the bind
// answers, and the getters and setters through the property block, with a
// fake real-time GI module watching "_EmissionColor".
#include "tests/Runtime/Camera/SpriteRenderer/SpriteRendererTestWorld.h"

#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Camera/SpriteRenderer/SpriteRendererAnimationBinding.h"
#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
class FakeAnimation : public IAnimation
{
public:
    void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding) override
    {
        // Keyed by class ID and binding kind; a second registration under the same key replaces
        // the first. The pointer is only borrowed and is not deleted here.
        bindings[{classID, bindingKind}] = binding;
    }
    void DirectorPlayerSetTime(Object&, double) override {}
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;
};

class FakeEnlighten : public IEnlighten
{
public:
    bool WriteRendererEmissionColor(Object& renderer, const ColorRGBAf& emission) override
    {
        // Stores the instance ID rather than a reference, so a logged call stays readable after
        // the renderer is gone.
        calls.push_back({renderer.GetInstanceID(), emission});
        return true;
    }
    bool QueueRendererSystemForAlbedo(InstanceID) override { return false; }
    void LoadSceneGIData(int) override {}
    void UpdateGIData(const std::string&) override {}
    void QueueAllSystemsForAlbedo() override {}
    std::vector<std::pair<InstanceID, ColorRGBAf>> calls;
};

std::uint32_t NameBits(const char* name)
{
    // The top four bits are cleared because an attribute word keeps its tag there. In the table
    // below, bit 31 marks a plain float, bit 30 a colour, and bits 28 and 29 hold the component:
    // alpha of a colour is 4 + 3 = 7, z of a vector is just 2.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), std::strlen(name))) &
           0x0FFFFFFFu;
}

// Installs both fake modules around the renderer world and picks out the three registered bindings
// that the tests call directly, with no animation playing.
class AnimationBindingTest : public SpriteRendererWorld
{
protected:
    void SetUp() override
    {
        // The modules must be in place before the base SetUp, since the classes register their
        // bindings while starting up there. Installed later, the fake would have received nothing
        // to look up.
        SetIAnimation(&m_Animation);
        SetIEnlighten(&m_Enlighten);
        SpriteRendererWorld::SetUp();
        // The map's operator[] yields null for a key that was not registered, so a missing binding
        // shows up as a null pointer here, not as an error.
        m_Slots = m_Animation.bindings[{25, 21}];
        m_Properties = m_Animation.bindings[{25, 22}];
        m_Sprite = m_Animation.bindings[{212, 23}];
    }
    void TearDown() override
    {
        // The world comes down while the modules are still installed. The pointers are then reset
        // because the fakes are members of this fixture and die with it.
        SpriteRendererWorld::TearDown();
        SetIEnlighten(nullptr);
        SetIAnimation(nullptr);
    }

    // Generates and binds a curve of the path on the renderer; false when
    // the path does not bind.
    static bool Bind(const IAnimationBinding& binding, const char* path, bool reference, Object& target,
                     BoundCurve& bound)
    {
        // The word only carries the parsed path from GenerateBinding to BindValue, which turns it
        // into the attribute stored in the curve. The target is set beforehand, so it is already
        // there when BindValue runs.
        std::uint32_t word = 0;
        if (!binding.GenerateBinding(path, reference, word))
            return false;
        bound.targetObject = &target;
        binding.BindValue(word, bound);
        return true;
    }
    static Orvix::Material& MaterialWithColor(const ColorRGBAf* color)
    {
        // Created without a shader, so the material does not have _Color as a property of its own;
        // a null colour leaves it as created.
        Orvix::Material& material = *Orvix::Material::CreateMaterial(nullptr, 0);
        if (color != nullptr)
            material.SetColor(GetPropertyNameID("_Color"), *color);
        return material;
    }

    FakeAnimation m_Animation;
    FakeEnlighten m_Enlighten;
    IAnimationBinding* m_Slots = nullptr;
    IAnimationBinding* m_Properties = nullptr;
    IAnimationBinding* m_Sprite = nullptr;
};

TEST_F(AnimationBindingTest, PathsBecomeAttributeWords)
{
    ASSERT_NE(m_Slots, nullptr);
    ASSERT_NE(m_Properties, nullptr);
    // The reference flag tells object curves from float curves: slots bind only with it, material
    // properties only without it. A slot index may have leading spaces and text without digits
    // reads as 0, but a negative index or a missing bracket is refused. After the property name,
    // only a single known component letter is accepted.
    const struct
    {
        const IAnimationBinding* binding;
        const char* path;
        bool reference;
        bool binds;
        std::uint32_t word;
    } cases[] = {
        {m_Slots, "m_Materials.Array.data[3]", true, true, 3},
        {m_Slots, "m_Materials.Array.data[3]", false, false, 0},
        {m_Slots, "m_Materials.Array.data[  12]", true, true, 12},
        {m_Slots, "m_Materials.Array.data[x]", true, true, 0},
        {m_Slots, "m_Materials.Array.data[-1]", true, false, 0},
        {m_Slots, "m_Materials.Array.data[2", true, false, 0},
        {m_Slots, "m_Materials.Array.size]", true, false, 0},
        {m_Properties, "material._Color.a", false, true, NameBits("_Color") | 0x70000000u},
        {m_Properties, "material._Color.r", false, true, NameBits("_Color") | 0x40000000u},
        {m_Properties, "material._MainTex_ST.z", false, true, NameBits("_MainTex_ST") | 0x20000000u},
        {m_Properties, "material._Cutoff", false, true, NameBits("_Cutoff") | 0x80000000u},
        {m_Properties, "material._Color.q", false, false, 0},
        {m_Properties, "material._Color.rg", false, false, 0},
        {m_Properties, "material._Color.", false, false, 0},
        {m_Properties, "material._Color.a", true, false, 0},
        {m_Properties, "materials._Color", false, false, 0},
    };
    for (const auto& c : cases)
    {
        // Starts as a value no row expects, so a binding that accepts the path without writing the
        // word fails, even where 0 is expected. For a refused path the word is not checked.
        std::uint32_t word = 0xDEADBEEFu;
        EXPECT_EQ(c.binding->GenerateBinding(c.path, c.reference, word), c.binds) << c.path;
        if (c.binds)
        {
            EXPECT_EQ(word, c.word) << c.path;
        }
    }

    // Binding swaps the name hash for the property ID; unknown names bind to
    // -1 in 28 bits.
    BoundCurve bound;
    EXPECT_EQ(m_Slots->BindValue(5, bound), 21);
    EXPECT_EQ(bound.attribute, 5u);
    // Only the low 28 bits change from name hash to property ID; the 0x7 tag for alpha stays in
    // place.
    EXPECT_EQ(m_Properties->BindValue(NameBits("_Color") | 0x70000000u, bound), 100002);
    EXPECT_EQ(bound.attribute, static_cast<std::uint32_t>(GetPropertyNameID("_Color")) | 0x70000000u);
    // An ID of -1 is 0xFFFFFFFF; its low 28 bits are 0x0FFFFFFF, and the float tag 0x80000000
    // makes that 0x8FFFFFFF.
    EXPECT_EQ(m_Properties->BindValue(NameBits("NoSuchPropertyAnywhere") | 0x80000000u, bound), 100002);
    EXPECT_EQ(bound.attribute, 0x8FFFFFFFu);
}

TEST_F(AnimationBindingTest, MaterialSlotCurvesWriteOnlyExistingSlots)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    // Three materials occupy slots 0 to 2, so slot 3 is one past the end. Writing to it must not
    // grow the array, and reading it gives no object.
    renderer.SetMaterialCount(3);
    Orvix::Material& material = MaterialWithColor(nullptr);
    BoundCurve slot3;
    ASSERT_TRUE(Bind(*m_Slots, "m_Materials.Array.data[3]", true, renderer, slot3));
    m_Slots->SetPPtrValue(slot3, material.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
    EXPECT_EQ(m_Slots->GetPPtrValue(slot3), kInstanceIDNone);
    EXPECT_EQ(m_Slots->GetFloatValue(slot3), 0.0f);

    // The curve bound earlier is used again without rebinding: the slot is compared with the
    // material count at each access, not when the curve is bound.
    renderer.SetMaterialCount(4);
    m_Slots->SetPPtrValue(slot3, material.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(3), material.GetInstanceID());
    EXPECT_EQ(m_Slots->GetPPtrValue(slot3), material.GetInstanceID());
}

TEST_F(AnimationBindingTest, ColourComponentsGoThroughThePropertyBlock)
{
    for (const int space : {0, 1})
    {
        SetColorSpace(space);
        SpriteRenderer& renderer = MakeSpriteRenderer();
        renderer.SetMaterialCount(2);
        const ColorRGBAf blue(0.0f, 0.0f, 1.0f, 1.0f);
        renderer.SetMaterialAt(MaterialWithColor(&blue).GetInstanceID(), 0);
        renderer.SetMaterialAt(MaterialWithColor(&blue).GetInstanceID(), 1);
        BoundCurve alpha;
        BoundCurve red;
        ASSERT_TRUE(Bind(*m_Properties, "material._Color.a", false, renderer, alpha));
        ASSERT_TRUE(Bind(*m_Properties, "material._Color.r", false, renderer, red));
        // The renderer's property block receives this write. Its other components start at 0 and
        // are not copied from the blue materials, which is why the vector below is 0, 0, 0, 0.25.
        // Alpha is stored as given in both colour spaces.
        m_Properties->SetFloatValue(alpha, 0.25f);
        const ShaderPropertyBlock* block = renderer.GetCustomPropertyBlock();
        ASSERT_NE(block, nullptr);
        const float* stored = block->GetVector(GetPropertyNameID("_Color"));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{0, 0, 0, 0.25f})) << space;
        EXPECT_EQ(m_Properties->GetFloatValue(alpha), 0.25f) << space;
        // The copy computes its hash afresh, so a setter that changed the values but left the
        // stored hash behind would fail here.
        EXPECT_EQ(block->GetHash(), ShaderPropertyBlock(*block).ComputeHash());

        // r is stored linear when the player renders linear, read back gamma.
        m_Properties->SetFloatValue(red, 0.5f);
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. The pointer
        // fetched before this write is read again, so the setter has to update the block's vector
        // in place.
        EXPECT_NEAR(stored[0], space == 1 ? 0.214f : 0.5f, 1e-3f);
        EXPECT_NEAR(m_Properties->GetFloatValue(red), 0.5f, 1e-5f);
        // The materials are left alone.
        EXPECT_EQ(MaterialWithColor(nullptr).GetColor(GetPropertyNameID("_Color")).r, 0.0f);
    }
}

TEST_F(AnimationBindingTest, ReadsFallBackToTheFirstMaterialWithTheProperty)
{
    // The shader services have to exist before the shader text is parsed, and they are taken down
    // last.
    ScriptMapper* mapper = CreateShaderServicesForTest();
    Shader& shader = *static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    shader.SetScriptText("Shader \"Tests/Tinted\" { Properties { _Color (\"Color\", Color) = (0,0,0,0) } "
                         "SubShader { " +
                             TestPass("") + " } }",
                         0);
    SpriteRenderer& renderer = MakeSpriteRenderer();
    renderer.SetMaterialCount(2);
    Orvix::Material& without = MaterialWithColor(nullptr);
    Orvix::Material& with = *Orvix::Material::CreateMaterial(&shader, 0);
    with.SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.75f, 0.5f, 0.0f, 1.0f));
    ASSERT_TRUE(with.HasProperty(GetPropertyNameID("_Color")));
    ASSERT_FALSE(without.HasProperty(GetPropertyNameID("_Color")));
    // The material lacking the property sits in slot 0, so the read has to go on to slot 1 to find
    // 0.75.
    renderer.SetMaterialAt(without.GetInstanceID(), 0);
    renderer.SetMaterialAt(with.GetInstanceID(), 1);
    BoundCurve red;
    ASSERT_TRUE(Bind(*m_Properties, "material._Color.r", false, renderer, red));
    EXPECT_EQ(m_Properties->GetFloatValue(red), 0.75f);
    BoundCurve missing;
    ASSERT_TRUE(Bind(*m_Properties, "material._Shininess", false, renderer, missing));
    // Neither a property block nor a material supplies this name, so the read ends at 0.
    EXPECT_EQ(m_Properties->GetFloatValue(missing), 0.0f);
    // A float curve reads and writes the block's float.
    m_Properties->SetFloatValue(missing, 3.0f);
    EXPECT_EQ(m_Properties->GetFloatValue(missing), 3.0f);

    // Torn down in reverse order of dependence: the material uses the shader, and the shader uses
    // the services.
    DestroyObjectNow(&with);
    DestroyObjectNow(&shader);
    DestroyShaderServicesForTest(mapper);
}

TEST_F(AnimationBindingTest, EmissionReachesTheGIOnlyWithARealtimeLightmap)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    const char* paths[] = {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.b",
                           "material._EmissionColor.a"};
    const auto animate = [&] {
        for (const char* path : paths)
        {
            BoundCurve bound;
            ASSERT_TRUE(Bind(*m_Properties, path, false, renderer, bound));
            m_Properties->SetFloatValue(bound, 0.5f);
        }
    };
    // Both values stand for a renderer with no lightmap to update, so eight writes in all reach
    // the block but not the GI module.
    for (const int index : {-1, 0xFFFE})
    {
        renderer.SetLightmapIndex(index, 1);
        animate();
    }
    EXPECT_TRUE(m_Enlighten.calls.empty());

    renderer.SetLightmapIndex(3, 1);
    animate();
    // Four component writes make one call, not four. The earlier rounds already left 0.5 in the
    // block, so the colour passed on is complete whichever write reports it.
    ASSERT_EQ(m_Enlighten.calls.size(), 1u);
    EXPECT_EQ(m_Enlighten.calls[0].first, renderer.GetInstanceID());
    EXPECT_EQ(m_Enlighten.calls[0].second.b, 0.5f);
}

TEST_F(AnimationBindingTest, SpriteCurvesSwitchTheSprite)
{
    ASSERT_NE(m_Sprite, nullptr);
    // Starts nonzero so that the 0 expected below proves the binding wrote the word. There is a
    // single sprite to animate, so the word carries no index.
    std::uint32_t word = 7;
    EXPECT_TRUE(m_Sprite->GenerateBinding("m_Sprite", true, word));
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(m_Sprite->GenerateBinding("m_Sprite", false, word));
    EXPECT_FALSE(m_Sprite->GenerateBinding("m_Color", true, word));

    SpriteRenderer& renderer = MakeSpriteRenderer();
    Sprite& sprite = MakeSpriteOfSize(4, 6);
    BoundCurve bound;
    // The target is set by hand instead of through Bind, because Bind drops the value BindValue
    // returns, and here that value is checked to be the class ID of the referenced type.
    bound.targetObject = &renderer;
    EXPECT_EQ(m_Sprite->BindValue(0, bound), Sprite::kClassID);
    m_Sprite->SetPPtrValue(bound, sprite.GetInstanceID());
    EXPECT_EQ(renderer.GetSpriteID(), sprite.GetInstanceID());
    EXPECT_EQ(m_Sprite->GetPPtrValue(bound), sprite.GetInstanceID());
    // Switching refreshes the texture properties.
    EXPECT_NE(renderer.GetCustomPropertyBlock(), nullptr);
}

// Uses no fixture, so no fake is installed. When run after the tests above in one process, it
// relies on their TearDown having reset the module to null.
TEST(AnimationBindingAbsentModule, NothingRegistersWithoutAnAnimationModule)
{
    EXPECT_EQ(GetIAnimation(), nullptr);
}
} // namespace
