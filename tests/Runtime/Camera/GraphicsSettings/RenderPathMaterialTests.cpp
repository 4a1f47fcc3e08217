/*
 * Checks how a shader reference becomes the material of a render path, held in a slot that belongs
 * to the caller. Shaders with a chosen number of passes are built from text, the setup call runs
 * on the slot, and the slot and the console log are then examined. A first successful call fills
 * the slot; later calls keep the same material and at most change its shader. A reference that
 * cannot be used leaves the slot as it was.
 */
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"

#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"

namespace
{
using Orvix::Material;

// Puts the given number of passes into a single SubShader, so that number is the pass count the
// setup call compares with its minimum.
std::string PassesShaderText(const char* name, int passes)
{
    std::string text = std::string("Shader \"") + name + "\" { SubShader { ";
    for (int i = 0; i < passes; ++i)
        text += TestPass("");
    return text + " } }";
}

class RenderPathMaterial : public MaterialTest
{
protected:
    // Takes any Object, not just a Shader, so a test can also build a reference that names an
    // object of the wrong class. Null becomes the empty reference.
    ShaderReference Reference(const Object* object)
    {
        ShaderReference reference;
        reference.instanceID = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
        return reference;
    }
    // The part of the message before the number, so a search for it finds the complaint whatever
    // minimum was asked for.
    static constexpr const char* kTooFew = "needs to have at least";
};

TEST_F(RenderPathMaterial, CreatesTheMaterialOnlyForShadersWithEnoughPasses)
{
    struct Case
    {
        int shaderPasses;
        int minPasses;
        bool created;
    };
    // The cases lie on both sides of the limit: one pass fails against two, an equal count is
    // enough and extra passes do no harm.
    const Case cases[] = {{1, 2, false}, {1, 1, true}, {2, 2, true}, {3, 2, true}};
    for (const Case& c : cases)
    {
        Shader* shader = MakeShader(PassesShaderText("Path", c.shaderPasses));
        Material* slot = nullptr;
        // The console keeps the text of earlier cases, so the length is noted here and only what
        // follows it is searched.
        const std::size_t before = Console().size();
        SetupRenderPathMaterial(Reference(shader), slot, c.minPasses);
        Track(slot);
        const std::string logged = Console().substr(before);
        SCOPED_TRACE(testing::Message() << c.shaderPasses << " passes, " << c.minPasses << " needed");
        EXPECT_EQ(c.created, slot != nullptr);
        if (slot != nullptr)
        {
            EXPECT_EQ(shader, slot->GetShader());
            EXPECT_EQ(61, slot->GetHideFlags());
        }
        const std::string expected = "This custom render path shader needs to have at least " +
                                     std::to_string(c.minPasses) + " passes.";
        // The message must appear exactly when no material was made. For 1 pass and 2 needed the
        // slot stays null and the log names 2 passes.
        EXPECT_EQ(!c.created, logged.find(expected) != std::string::npos) << logged;
    }
}

TEST_F(RenderPathMaterial, SwitchesTheExistingMaterialWhenTheShaderChanges)
{
    Shader* a = MakeShader(PassesShaderText("A", 2));
    Shader* b = MakeShader(PassesShaderText("B", 2));
    Material* slot = nullptr;
    SetupRenderPathMaterial(Reference(a), slot, 2);
    Material* first = Track(slot);
    ASSERT_NE(first, nullptr);

    // Repeating the call with the same shader changes nothing, so it can be made again without
    // piling up materials.
    SetupRenderPathMaterial(Reference(a), slot, 2);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(a, slot->GetShader());

    SetupRenderPathMaterial(Reference(b), slot, 2);
    // The pointer stays the same when the shader changes, so whoever holds the material keeps a
    // valid one.
    EXPECT_EQ(first, slot);
    EXPECT_EQ(b, slot->GetShader());

    // A shader with too few passes keeps the material on its last shader.
    Shader* one = MakeShader(PassesShaderText("One", 1));
    SetupRenderPathMaterial(Reference(one), slot, 2);
    EXPECT_EQ(first, slot);
    EXPECT_EQ(b, slot->GetShader());
}

TEST_F(RenderPathMaterial, LeavesTheSlotAloneWithoutAShader)
{
    Shader* a = MakeShader(PassesShaderText("A", 2));
    Material* slot = nullptr;
    SetupRenderPathMaterial(Reference(nullptr), slot, 1);
    EXPECT_EQ(nullptr, slot);

    SetupRenderPathMaterial(Reference(a), slot, 1);
    Material* made = Track(slot);
    // Neither a missing object nor an object of another class replaces it.
    ShaderReference missing;
    missing.instanceID = 987654;
    // This id belongs to no object, while the next call passes the id of the material itself,
    // which exists but is not a shader.
    SetupRenderPathMaterial(missing, slot, 1);
    SetupRenderPathMaterial(Reference(made), slot, 1);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(a, slot->GetShader());
    // An unusable reference is not reported as a shader with too few passes.
    EXPECT_EQ(std::string::npos, Console().find(kTooFew));
}
} // namespace
