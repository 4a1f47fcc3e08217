// TextMesh and GUIText over the layout font: their stored forms against
// hand-written fixtures, when a TextMesh lays its text out again, where it
// puts the text in world units, how it hooks up its MeshRenderer, and the
// GUIText's font fallback and screen rectangle.
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Runtime/Text/LayoutTestSupport.h"

namespace
{
// Takes the default font away while alive.
class WithoutDefaultFont
{
public:
    // The initializer reads the registered factory before the constructor body replaces it; the
    // other way round, the destructor would put the null factory back for good.
    WithoutDefaultFont() : m_Factory(FindBuiltinResourceFactory(Font::kClassID, "Arial.ttf"))
    {
        // This factory answers every request for Arial.ttf with no object, so a default font asked
        // for through it comes back null.
        RegisterBuiltinResourceFactory(Font::kClassID, "Arial.ttf", [](int, InstanceID) -> Object* { return nullptr; });
    }
    ~WithoutDefaultFont() { RegisterBuiltinResourceFactory(Font::kClassID, "Arial.ttf", m_Factory); }
    // A copy would restore the saved factory at its own destruction, while the first guard is
    // still in scope.
    WithoutDefaultFont(const WithoutDefaultFont&) = delete;
    WithoutDefaultFont& operator=(const WithoutDefaultFont&) = delete;

private:
    BuiltinResourceFactory m_Factory;
};

using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;
using TextRenderingPrivate::TextMeshGenerator;

// Adds class registration, component builders and optional shader services to the layout fixture.
// The builders write component fields directly instead of going through setters, so a test asks
// for the layout itself afterwards, for example with SetText or ApplyText.
class TextComponentTest : public LayoutTest
{
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        InitializeAllClassesGraphics();
        RefreshDirtyRenderers();
    }
    void TearDown() override
    {
        // The generator cache is static and outlives the fixture. Entries left here would be
        // counted by the next test's GetCacheSize checks, which start from an empty cache.
        TextMeshGenerator::Flush();
        // Non-null only when the test called StartBuiltinResources; the other tests have no shader
        // services to take down.
        if (m_Mapper != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        LayoutTest::TearDown();
    }
    // Files, a persistent manager behind the built-in resources and the
    // shader system, for tests that need the default font.
    void StartBuiltinResources() { m_Mapper = CreateShaderServicesForTest(); }

    // Doubles as the flag that tells TearDown whether shader services were started.
    ScriptMapper* m_Mapper = nullptr;

    template <class T> T& NewComponent(InstanceID instanceID)
    {
        // T::kClassID picks the class that is created, which is what makes the static_cast to T
        // valid. The caller picks the instance ID, and two objects alive in one test need
        // different ones.
        auto& made =
            *static_cast<T*>(Object::CreateByClassID(T::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    Orvix::GameObject& StoredGameObject()
    {
        // The fixture tests call this for its side effect, a GameObject registered under ID 18
        // before a component is read, and ignore the returned reference.
        auto* gameObject = static_cast<Orvix::GameObject*>(
            Object::CreateByClassID(Orvix::GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        return *gameObject;
    }
    // An active GameObject with a Transform, a TextMesh over the layout
    // font and the other named components.
    TextMesh& MakeTextMesh(Font* font, std::initializer_list<const char*> others = {})
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents("Text", {"Transform"});
        AddComponentsByName(*gameObject, {"TextMesh"});
        for (const char* other : others)
            AddComponentsByName(*gameObject, {other});
        auto& textMesh = *static_cast<TextMesh*>(gameObject->QueryComponentExactClassID(TextMesh::kClassID));
        textMesh.m_Font = font;
        return textMesh;
    }
    // Gives null when the GameObject has no MeshRenderer; one test relies on that to show that
    // none is there yet.
    static MeshRenderer* RendererOf(TextMesh& textMesh)
    {
        return static_cast<MeshRenderer*>(
            textMesh.GetGameObjectPtr()->QueryComponentExactClassID(MeshRenderer::kClassID));
    }
    GUIText& MakeGUIText(Font* font, const char* text, const Vector3f& position)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents("Label", {"Transform"});
        AddComponentsByName(*gameObject, {"GUIText"});
        // GUIText takes x and y as fractions of the screen with y up: 0.5, 0.5 on a 1024 x 768
        // screen is the point 512, 384.
        gameObject->QueryComponent<Transform>()->SetPosition(position);
        auto& label = *static_cast<GUIText*>(gameObject->QueryComponentExactClassID(GUIText::kClassID));
        label.m_Font = font;
        label.m_Text = text;
        return label;
    }
    // A material for fonts that need one to draw.
    static Orvix::Material* NewMaterial()
    {
        return Orvix::Material::NewMaterial(kAfterLoadDefault, kMemBaseObject);
    }
};

// The four values all differ, so channels reversed by a wrong byte swap, 40, 30, 20, 10, fail on
// every line.
void ExpectColorBytes(ColorRGBA32 color)
{
    EXPECT_EQ(color.r, 10);
    EXPECT_EQ(color.g, 20);
    EXPECT_EQ(color.b, 30);
    EXPECT_EQ(color.a, 40);
}
} // namespace

TEST_F(TextComponentTest, TextMeshMatchesItsFixturesInBothByteOrders)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("textmesh_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("textmesh_be.hex");
    StoredGameObject();
    TextMesh& plain = NewComponent<TextMesh>(26);
    // ReadObject's result is compared with the fixture's size, so a field that is missing, extra
    // or of the wrong width shows up here even if the values after it happen to look right.
    ASSERT_EQ(ReadObject<BinaryReader>(plain, little), little.size());
    TextMesh& swapped = NewComponent<TextMesh>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    for (TextMesh* textMesh : {&plain, &swapped})
    {
        EXPECT_EQ(textMesh->m_Text, "Hi");
        EXPECT_EQ(textMesh->m_OffsetZ, 0.5f);
        // 0.1 has no exact binary form, hence the tolerant comparison; 0.5, 1.5 and 4 are exact
        // and can be compared with EXPECT_EQ.
        EXPECT_FLOAT_EQ(textMesh->m_CharacterSize, 0.1f);
        EXPECT_EQ(textMesh->m_LineSpacing, 1.5f);
        EXPECT_EQ(textMesh->m_Anchor, 4);
        EXPECT_EQ(textMesh->m_Alignment, 1);
        EXPECT_EQ(textMesh->m_TabSize, 4.0f);
        EXPECT_EQ(textMesh->m_FontSize, 12);
        EXPECT_EQ(textMesh->m_FontStyle, 1);
        EXPECT_FALSE(textMesh->m_RichText);
        // The reference is checked by ID and not resolved, because this test makes no font with ID
        // 40.
        EXPECT_EQ(textMesh->m_Font.GetInstanceID(), 40);
        ExpectColorBytes(textMesh->m_Color);
    }
    EXPECT_EQ(WriteObject(plain), little);
    // The object read from big-endian bytes is written in the same order as the plain one, so it
    // must reproduce the little-endian fixture. That catches a field the checks above do not name.
    EXPECT_EQ(WriteObject(swapped), little);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    // The anchor is stored in 16 bits, which is why the tests below cast their int anchors to
    // std::int16_t before assigning them.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Anchor").Type(), "SInt16");
    // The colour is described as one 32-bit number under rgba, not as four separate channels.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Color.rgba").Type(), "unsigned int");
}

TEST_F(TextComponentTest, GUITextMatchesItsFixturesInBothByteOrders)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("guitext_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("guitext_be.hex");
    StoredGameObject();
    GUIText& plain = NewComponent<GUIText>(26);
    // As for TextMesh, the byte count must match exactly before the values are worth looking at.
    ASSERT_EQ(ReadObject<BinaryReader>(plain, little), little.size());
    GUIText& swapped = NewComponent<GUIText>(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    for (GUIText* label : {&plain, &swapped})
    {
        EXPECT_TRUE(label->GetEnabled());
        EXPECT_EQ(label->m_Text, "Go");
        EXPECT_EQ(label->m_Anchor, 2);
        EXPECT_EQ(label->m_Alignment, 1);
        EXPECT_EQ(label->m_PixelOffset, Vector2f(3.0f, -4.0f));
        EXPECT_EQ(label->m_LineSpacing, 1.5f);
        EXPECT_EQ(label->m_TabSize, 2.0f);
        EXPECT_EQ(label->m_Font.GetInstanceID(), 40);
        EXPECT_EQ(label->m_Material.GetInstanceID(), 41);
        EXPECT_EQ(label->m_FontSize, 20);
        EXPECT_EQ(label->m_FontStyle, 2);
        ExpectColorBytes(label->m_Color);
        EXPECT_FALSE(label->m_PixelCorrect);
        EXPECT_TRUE(label->m_RichText);
    }
    EXPECT_EQ(WriteObject(plain), little);
    EXPECT_EQ(WriteObject(swapped), little);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    // Masking with the flag keeps the check to that one bit, so other meta flags on the node do
    // not matter.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Text").GetNode().m_MetaFlag & kMetaFlagScriptField, kMetaFlagScriptField);
    EXPECT_EQ(tree.Root().FindChildByPath("m_PixelOffset").GetNode().m_MetaFlag & kMetaFlagCompactValue,
              kMetaFlagCompactValue);
}

TEST_F(TextComponentTest, ResetKeepsTextFontAndColour)
{
    Font* font = MakeLayoutFont();
    TextMesh& textMesh = MakeTextMesh(font);
    textMesh.m_Text = "kept";
    // Each number set here differs from what Reset gives, so a field that Reset skipped would
    // still read 2, 3, 5 or 8 below.
    textMesh.m_OffsetZ = 2.0f;
    textMesh.m_CharacterSize = 3.0f;
    textMesh.m_Anchor = 5;
    textMesh.m_TabSize = 8.0f;
    textMesh.Reset();
    EXPECT_EQ(textMesh.m_Text, "kept");
    EXPECT_EQ(textMesh.m_Font.Get(), font);
    EXPECT_EQ(textMesh.m_OffsetZ, 0.0f);
    EXPECT_EQ(textMesh.m_CharacterSize, 1.0f);
    EXPECT_EQ(textMesh.m_Anchor, 0);
    EXPECT_EQ(textMesh.m_TabSize, 4.0f);

    GUIText& label = MakeGUIText(font, "kept", Vector3f(0.0f, 0.0f, 0.0f));
    // The default is true, so only starting from false shows that Reset writes the field.
    label.m_PixelCorrect = false;
    label.m_PixelOffset = Vector2f(1.0f, 2.0f);
    label.m_LineSpacing = 3.0f;
    label.Reset();
    EXPECT_EQ(label.m_Text, "kept");
    EXPECT_TRUE(label.m_PixelCorrect);
    EXPECT_EQ(label.m_PixelOffset, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(label.m_LineSpacing, 1.0f);
}

// The layout itself is not observable here, so the generator cache serves as the witness: it is
// emptied before each change, and an entry in it afterwards means that the text was laid out.
TEST_F(TextComponentTest, TextMeshLaysOutAgainOnlyWhenTextOrColourChanged)
{
    TextMesh& textMesh = MakeTextMesh(MakeLayoutFont());
    textMesh.SetText("ab");
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 1);
    // The cases run in order on one TextMesh and build on each other: the first repeats the "ab"
    // set above, and the third comes after the text has become "ba". The second keeps the length,
    // so comparing lengths alone would miss it, and the last changes nothing but alpha.
    const struct
    {
        const char* what;
        void (*change)(TextMesh&);
        bool laysOut;
    } cases[] = {
        {"same text", [](TextMesh& t) { t.SetText("ab"); }, false},
        {"same length, other bytes", [](TextMesh& t) { t.SetText("ba"); }, true},
        {"same colour", [](TextMesh& t) { t.SetColor(t.m_Color); }, false},
        {"alpha byte", [](TextMesh& t) { t.SetColor(ColorRGBA32(255, 255, 255, 254)); }, true},
    };
    for (const auto& c : cases)
    {
        // A lay-out asks the emptied cache for a generator again.
        TextMeshGenerator::Flush();
        c.change(textMesh);
        EXPECT_EQ(TextMeshGenerator::GetCacheSize(), c.laysOut ? 1 : 0) << c.what;
    }
}

TEST_F(TextComponentTest, TextMeshPlacesTheAnchorAtTheOriginWithYUp)
{
    Font* font = MakeLayoutFont();
    // Pixels turn into world units by pixel scale x character size. At 0.1 x 0.1 = 0.01, the 6 x
    // 20 pixel "a" is 0.06 x 0.2 units; at character size 1 it is 0.6 x 2.
    font->m_PixelScale = 0.1f;
    // "a" is 6 pixels wide; a line is 20 pixels tall.
    const struct
    {
        const char* what;
        int anchor;
        int alignment;
        float characterSize;
        float offsetZ;
        // Center and extent describe a box with half sizes. Upper left spans x 0..0.06 and y
        // -0.2..0, so its center is 0.03, -0.1; lower right spans x -0.06..0 and y 0..0.2.
        // Alignment moves lines within the block, so with a single line both middle centre cases
        // give the same box.
        Vector3f center;
        Vector3f extent;
    } cases[] = {
        {"upper left hangs down and right", 0, 0, 0.1f, 0.0f, Vector3f(0.03f, -0.1f, 0.0f),
         Vector3f(0.03f, 0.1f, 0.0f)},
        {"middle centre, centred lines", 4, 1, 0.1f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.03f, 0.1f, 0.0f)},
        {"middle centre, left lines", 4, 0, 0.1f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.03f, 0.1f, 0.0f)},
        {"lower right, right lines", 8, 2, 0.1f, 0.0f, Vector3f(-0.03f, 0.1f, 0.0f), Vector3f(0.03f, 0.1f, 0.0f)},
        {"character size 1, offset z", 0, 0, 1.0f, 2.0f, Vector3f(0.3f, -1.0f, 2.0f), Vector3f(0.3f, 1.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        // A new component for each case keeps settings from the previous one out of the result;
        // only the font is shared.
        TextMesh& textMesh = MakeTextMesh(font);
        textMesh.m_Text = "a";
        textMesh.m_Anchor = static_cast<std::int16_t>(c.anchor);
        textMesh.m_Alignment = static_cast<std::int16_t>(c.alignment);
        textMesh.m_CharacterSize = c.characterSize;
        textMesh.m_OffsetZ = c.offsetZ;
        // The fields were written directly, which lays nothing out, so the mesh has to be rebuilt
        // explicitly before its bounds are read.
        textMesh.ApplyText();
        const AABB& bounds = textMesh.GetMesh()->GetLocalAABB();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.m_Center[axis], c.center[axis], 1e-5f) << c.what << " axis " << axis;
            EXPECT_NEAR(bounds.m_Extent[axis], c.extent[axis], 1e-5f) << c.what << " axis " << axis;
        }
    }
}

TEST_F(TextComponentTest, OwnedMeshIsHiddenAndGoesWithTheComponent)
{
    TextMesh& textMesh = MakeTextMesh(MakeLayoutFont());
    Mesh* mesh = textMesh.GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    // A second call returns the same mesh, so a caller may keep the pointer for as long as the
    // component lives.
    EXPECT_EQ(textMesh.GetMesh(), mesh);
    // The ID is taken while the mesh is alive. After the component is destroyed the pointer must
    // not be followed, and looking up the ID is the way to see that the mesh is gone.
    const InstanceID meshID = mesh->GetInstanceID();
    DestroyObjectNow(&textMesh);
    EXPECT_EQ(FindObjectInInstanceIDMap(meshID), nullptr);
}

TEST_F(TextComponentTest, MeshRendererGetsTheMeshAndAnEmptyFirstSlotTheFontMaterial)
{
    Font* font = MakeLayoutFont();
    Orvix::Material* fontMaterial = NewMaterial();
    font->m_DefaultMaterial = fontMaterial;
    Orvix::Material* own = NewMaterial();
    const struct
    {
        const char* what;
        Orvix::Material* slot;
        Orvix::Material* expected;
    } cases[] = {{"empty slot", nullptr, fontMaterial}, {"own material stays", own, own}};
    for (const auto& c : cases)
    {
        // A TextMesh alone (adding one by name brings a MeshRenderer).
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Text", {"Transform"});
        // Built by hand in place of MakeTextMesh, whose add by name would bring the renderer along
        // at once. Font and text are set before attaching, so they are already there when the
        // renderer arrives.
        auto* made = NewObjectOfClass<TextMesh>(kMemBaseObject, kCreateObjectDefault);
        made->AllocateInstanceID();
        made->Reset();
        made->m_Font = font;
        made->m_Text = "ab";
        AttachComponent(gameObject, *made);
        TextMesh& textMesh = *made;
        // Makes sure that the hook-up seen below comes from adding the renderer later.
        ASSERT_EQ(RendererOf(textMesh), nullptr);
        // Added later: the add message hooks it up.
        AddComponentsByName(gameObject, {"MeshRenderer"});
        MeshRenderer* renderer = RendererOf(textMesh);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetSharedMeshID(), textMesh.GetMesh()->GetInstanceID()) << c.what;
        // In the first case the add message alone has to fill the slot. In the second, the test's
        // own material replaces what the message put there, and applying again must not overwrite
        // it.
        if (c.slot != nullptr)
        {
            renderer->SetMaterialAt(c.slot->GetInstanceID(), 0);
            textMesh.ApplyToMeshRenderer();
        }
        // Checked with ASSERT so that slot 0 is known to exist before it is read.
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        EXPECT_EQ(renderer->GetMaterial(0), c.expected->GetInstanceID()) << c.what;
    }
}

TEST_F(TextComponentTest, InactiveGameObjectLeavesTheRendererAlone)
{
    Font* font = MakeLayoutFont();
    font->m_DefaultMaterial = NewMaterial();
    TextMesh& textMesh = MakeTextMesh(font, {"MeshRenderer"});
    MeshRenderer* renderer = RendererOf(textMesh);
    ASSERT_NE(renderer, nullptr);
    // Mesh and first slot are emptied while the GameObject is still active. Both are things
    // ApplyToMeshRenderer would fill in, so if they are still empty at the end, the call did
    // nothing.
    renderer->SetSharedMesh(kInstanceIDNone);
    renderer->SetMaterialAt(kInstanceIDNone, 0);
    textMesh.GetGameObjectPtr()->Deactivate(0);
    textMesh.ApplyToMeshRenderer();
    EXPECT_EQ(renderer->GetSharedMeshID(), kInstanceIDNone);
    EXPECT_EQ(renderer->GetMaterial(0), kInstanceIDNone);
}

// No text or colour changes between the flush and the refresh, so the refresh has to lay out
// without the check that lets SetText skip unchanged text.
TEST_F(TextComponentTest, TextMeshesAreLaidOutAgainWhenGlyphTexturesAreRebuilt)
{
    TextMesh& first = MakeTextMesh(MakeLayoutFont());
    first.SetText("ab");
    TextMesh& second = MakeTextMesh(MakeLayoutFont());
    second.SetText("cd");
    TextMeshGenerator::Flush();
    TextRenderingPrivate::RefreshAllTextMeshes();
    // Two entries, because both components, each with its own font and text, had to ask the
    // emptied cache again.
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 2);
}

TEST_F(TextComponentTest, WithoutAnyFontTheTextMeshReportsAndStaysEmpty)
{
    TextMesh& textMesh = MakeTextMesh(MakeLayoutFont());
    textMesh.SetText("ab");
    // The mesh must hold vertices first; otherwise the zero count below would not show that the
    // failed layout cleared the old text.
    ASSERT_GT(textMesh.GetMesh()->GetVertexCount(), 0u);
    // No font of its own and no default font.
    WithoutDefaultFont noDefault;
    textMesh.m_Font = nullptr;
    ReportCapture reports;
    // The text has to differ from "ab", since setting the same text again skips the layout and
    // nothing would be reported.
    textMesh.SetText("cd");
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), 0u);
    EXPECT_EQ(reports.CountContaining("no font"), 1);
}

TEST_F(TextComponentTest, GUITextFallsBackToTheDefaultFontAndItsMaterial)
{
    // Must come before GetDefaultFont, which needs the built-in resources to give a font with a
    // material.
    StartBuiltinResources();
    Font* defaultFont = TextRenderingPrivate::GetDefaultFont();
    ASSERT_NE(defaultFont, nullptr);
    Orvix::Material* defaultMaterial = defaultFont->m_DefaultMaterial.Get();
    ASSERT_NE(defaultMaterial, nullptr);
    Font* font = MakeLayoutFont();
    Orvix::Material* fontMaterial = NewMaterial();
    Orvix::Material* own = NewMaterial();
    // The font is the label's own or else the default font. The material is resolved separately:
    // the label's own, then the one on its font, then the default font's. So a font without a
    // material is kept and drawn with the default font's material.
    const struct
    {
        const char* what;
        Font* font;
        Orvix::Material* fontsMaterial;
        Orvix::Material* material;
        Font* expectedFont;
        Orvix::Material* expectedMaterial;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, defaultFont, defaultMaterial},
        {"font with its material", font, fontMaterial, nullptr, font, fontMaterial},
        {"font without material", font, nullptr, nullptr, font, defaultMaterial},
        {"own material only", nullptr, nullptr, own, defaultFont, own},
    };
    for (const auto& c : cases)
    {
        // All cases share one font object, so its material is set anew each time, null included,
        // to undo the previous case.
        font->m_DefaultMaterial = c.fontsMaterial;
        GUIText& label = MakeGUIText(c.font, "x", Vector3f(0.0f, 0.0f, 0.0f));
        label.SetMaterial(c.material);
        Font* gotFont = nullptr;
        Orvix::Material* gotMaterial = nullptr;
        EXPECT_TRUE(label.GetFontAndMaterial(gotFont, gotMaterial)) << c.what;
        EXPECT_EQ(gotFont, c.expectedFont) << c.what;
        EXPECT_EQ(gotMaterial, c.expectedMaterial) << c.what;
        // GetMaterial goes through the same fallback and does not simply return the label's empty
        // slot.
        EXPECT_EQ(label.GetMaterial(), c.expectedMaterial) << c.what;
    }
}

TEST_F(TextComponentTest, TheDefaultFontsMaterialSamplesItsSizedGlyphTextureWithoutAReport)
{
    StartBuiltinResources();
    // Capturing starts before the default font is asked for, so a report made while it loads is
    // counted as well.
    ReportCapture reports;
    Font* defaultFont = TextRenderingPrivate::GetDefaultFont();
    ASSERT_NE(defaultFont, nullptr);
    Orvix::Material* material = defaultFont->m_DefaultMaterial.Get();
    ASSERT_NE(material, nullptr);
    const Texture* texture = material->GetTexture(GetPropertyNameID("_MainTex"));
    ASSERT_NE(texture, nullptr);
    // The material has to point at the very texture object the font holds, not at another one like
    // it.
    EXPECT_EQ(texture, defaultFont->m_Texture.Get());
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(reports.CountContaining("Dimensions must match"), 0)
        << ::testing::PrintToString(reports.Messages());
}

TEST_F(TextComponentTest, GUITextReportsAMissingDefaultFont)
{
    WithoutDefaultFont noDefault;
    GUIText& label = MakeGUIText(nullptr, "x", Vector3f(0.5f, 0.5f, 0.0f));
    ReportCapture reports;
    Font* font = nullptr;
    Orvix::Material* material = nullptr;
    EXPECT_FALSE(label.GetFontAndMaterial(font, material));
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(material, nullptr);
    // Counted before GetScreenRect is called, so a report from that call cannot change the number.
    EXPECT_EQ(reports.CountContaining("Couldn't load default font!"), 1);
    // Without a font the rectangle is all zeros; it does not even keep the label's position at
    // 512, 384.
    EXPECT_EQ(label.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f)), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(TextComponentTest, GUITextScreenRectangleIsWhereTheTextIsDrawn)
{
    Font* font = MakeLayoutFont();
    font->m_DefaultMaterial = NewMaterial();
    const Rectf screen(0.0f, 0.0f, 1024.0f, 768.0f);
    // "eeeeeeeeeai" is 101 pixels wide, one 20-pixel line. Centred lines lie
    // at x -51..50 of the layout and drawing shifts them by floor(50.5 + 0.5)
    // = 51; right-aligned ones at -101..0, shifted by 101.
    const struct
    {
        const char* what;
        const char* text;
        int anchor;
        int alignment;
        // Rectangles have y up, so text hanging from 384 has its lower edge at 384 - 20 = 364.
        // Middle centre starts at 512 - 50.5 = 461.5, which ends up on the whole pixel 462, and at
        // 384 - 10 = 374. Alignment alone does not move the rectangle: the shift cancels the
        // layout's negative x. Empty text gives zeros, not a point at the label.
        Rectf expected;
    } cases[] = {
        {"empty text", "", 0, 0, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {"upper left at the centre hangs down", "eeeeeeeeeai", 0, 0, Rectf(512.0f, 364.0f, 101.0f, 20.0f)},
        {"centred lines shifted by 51", "eeeeeeeeeai", 0, 1, Rectf(512.0f, 364.0f, 101.0f, 20.0f)},
        {"right lines shifted by their width", "eeeeeeeeeai", 0, 2, Rectf(512.0f, 364.0f, 101.0f, 20.0f)},
        {"middle centre", "eeeeeeeeeai", 4, 1, Rectf(462.0f, 374.0f, 101.0f, 20.0f)},
    };
    for (const auto& c : cases)
    {
        GUIText& label = MakeGUIText(font, c.text, Vector3f(0.5f, 0.5f, 0.0f));
        label.m_Anchor = static_cast<std::int16_t>(c.anchor);
        label.m_Alignment = static_cast<std::int16_t>(c.alignment);
        EXPECT_EQ(label.GetScreenRect(screen), c.expected) << c.what;
    }
}
