// Recorded layouts and the tweens back to them, run by the tween kit in the
// engine's frames; the alpha setters and tweens of text meshes, sprites and
// materials.
#include "Scripts/Game/Utility/Tools/TransformSnapshots.h"

#include "Platform/TweenKit/TweenKit.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/ColoredShaderText.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Kelvandor::ScriptUtility;
using Kelvandor::SnapshotRegistry;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using TweenKit::EaseType;
using namespace KelvandorTests;

// Text meshes keep 8-bit colours.
void ExpectColour(Color expected, Color actual, float tolerance)
{
    EXPECT_NEAR(expected.r, actual.r, tolerance);
    EXPECT_NEAR(expected.g, actual.g, tolerance);
    EXPECT_NEAR(expected.b, actual.b, tolerance);
    EXPECT_NEAR(expected.a, actual.a, tolerance);
}

// The tolerance leaves room for the float rounding of interpolated values.
void ExpectVector(Vector3 expected, Vector3 actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

// The fixture does not empty the snapshot registry, which is static and keeps its records from
// test to test. Tests here therefore count from where they start, or look records up by their own
// new transforms.
class TransformSnapshotTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        static RecordingGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
    }
};

TEST_F(TransformSnapshotTest, AHierarchyIsRecordedChildrenFirstWithoutItsRoot)
{
    GameObject* root = Keep(Make("Root"));
    GameObject* a = Keep(Make("A", root->get_transform()));
    GameObject* a1 = Keep(Make("A1", a->get_transform()));
    Keep(Make("B", root->get_transform()));
    a1->get_transform()->set_localPosition(Vector3{1.0f, 2.0f, 3.0f});
    // The list is null until something has been recorded and may hold records of earlier tests, so
    // the checks below work from this starting count.
    const std::int32_t before =
        SnapshotRegistry::snapshots != nullptr ? SnapshotRegistry::snapshots->get_Count() : 0;
    SnapshotRegistry::SaveHierarchy(root->get_transform());
    // Four objects are in the tree but only three records are added: the root itself is left out.
    ASSERT_EQ(before + 3, SnapshotRegistry::snapshots->get_Count());
    std::vector<std::string> names;
    for (std::int32_t i = before; i < before + 3; ++i)
        names.push_back(Text(SnapshotRegistry::snapshots->get_Item(i)->target->get_name()));
    // A child comes before its parent, so A1 precedes A; B follows as the root's next child.
    EXPECT_EQ((std::vector<std::string>{"A1", "A", "B"}), names);
    EXPECT_EQ(nullptr, SnapshotRegistry::Find(root->get_transform()));
    Kelvandor::TransformSnapshot* first = SnapshotRegistry::Find(a1->get_transform());
    // The position is the local one as it was at the time of saving.
    ExpectVector(Vector3{1.0f, 2.0f, 3.0f}, first->localPosition);
    // A second recording appends; the first record stays the one found.
    a1->get_transform()->set_localPosition(Vector3{9.0f, 9.0f, 9.0f});
    SnapshotRegistry::SaveHierarchy(root->get_transform());
    EXPECT_EQ(before + 6, SnapshotRegistry::snapshots->get_Count());
    // Compared by pointer: Find gives the earliest record for a transform, so saving a layout
    // again does not change where its tweens return to.
    EXPECT_EQ(first, SnapshotRegistry::Find(a1->get_transform()));
}

TEST_F(TransformSnapshotTest, PositionAndScaleTweensReturnToTheRecordedLayout)
{
    GameObject* root = Keep(Make("Root"));
    GameObject* part = Keep(Make("Part", root->get_transform()));
    part->get_transform()->set_localPosition(Vector3{1.0f, 0.0f, 0.0f});
    part->get_transform()->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
    // Records local position (1, 0, 0) and scale (2, 2, 2) for the part. The tweens below refer to
    // these values, whatever the part is set to afterwards.
    SnapshotRegistry::SaveHierarchy(root->get_transform());

    // Moved since: a zero offset without fromOffset tweens back to the record.
    part->get_transform()->set_localPosition(Vector3{5.0f, 5.0f, 0.0f});
    // The last two arguments are the duration and the delay in seconds. The end is the record plus
    // a zero offset, (1, 0, 0), although the part now stands at (5, 5, 0).
    ASSERT_NE(nullptr,
              ScriptUtility::TweenLocalPosition(part->get_transform(), false, EaseType::Linear,
                                                0.0f, 0.0f, 0.0f, 0.2f, 0.0f));
    // Runs longer than the 0.2 seconds of the tween, so the end value is reached whatever the
    // exact frame steps are.
    RunSeconds(0.3);
    ExpectVector(Vector3{1.0f, 0.0f, 0.0f}, part->get_transform()->get_localPosition());

    // fromOffset: at record + offset at once, before the delay, then back.
    ScriptUtility::TweenLocalPosition(part->get_transform(), true, EaseType::Linear, 0.0f, 4.0f,
                                      0.0f, 0.2f, 0.1f);
    // Checked before any frame has run, so the jump to the start comes from the call itself and
    // not from the tween's first update.
    ExpectVector(Vector3{1.0f, 4.0f, 0.0f}, part->get_transform()->get_localPosition());
    // 0.06 seconds is still inside the delay of 0.1, so the part has to wait at the start
    // position.
    RunSeconds(0.06);
    SCOPED_TRACE("still in the delay");
    ExpectVector(Vector3{1.0f, 4.0f, 0.0f}, part->get_transform()->get_localPosition());
    // Brings the total to 0.46 seconds, past the delay and duration of 0.3 together.
    RunSeconds(0.4);
    ExpectVector(Vector3{1.0f, 0.0f, 0.0f}, part->get_transform()->get_localPosition());

    // Without fromOffset the end is record + offset; the scale works on the
    // transform passed in.
    ScriptUtility::TweenLocalScale(part->get_transform(), false, EaseType::Linear, 1.0f, 0.0f, 0.0f,
                                   0.2f, 0.0f);
    RunSeconds(0.3);
    // The end is the recorded scale plus the offset: 2 + 1 = 3 in x, the other axes staying at 2.
    ExpectVector(Vector3{3.0f, 2.0f, 2.0f}, part->get_transform()->get_localScale());
    ScriptUtility::TweenLocalScale(part->get_transform(), true, EaseType::Linear, -1.0f, -1.0f,
                                   -1.0f, 0.2f, 0.0f);
    // The start is worked out from the record and not from the current scale of (3, 2, 2): 2 - 1 =
    // 1 on all three axes.
    ExpectVector(Vector3{1.0f, 1.0f, 1.0f}, part->get_transform()->get_localScale());
    RunSeconds(0.3);
    ExpectVector(Vector3{2.0f, 2.0f, 2.0f}, part->get_transform()->get_localScale());

    // No record: nothing changes.
    GameObject* stray = Keep(Make("Stray"));
    // A scale unlike the default, so a write made before the failed lookup would show in the last
    // check.
    stray->get_transform()->set_localScale(Vector3{7.0f, 7.0f, 7.0f});
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass(
                  [&]
                  {
                      ScriptUtility::TweenLocalScale(stray->get_transform(), true, EaseType::Linear,
                                                     1.0f, 1.0f, 1.0f, 0.2f, 0.0f);
                  }));
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass(
                  [&]
                  {
                      ScriptUtility::TweenLocalPosition(stray->get_transform(), true,
                                                        EaseType::Linear, 1.0f, 1.0f, 1.0f, 0.2f,
                                                        0.0f);
                  }));
    // fromOffset would normally set the scale at once, so the unchanged value shows that the
    // record is looked up before anything is written.
    ExpectVector(Vector3{7.0f, 7.0f, 7.0f}, stray->get_transform()->get_localScale());
}

TEST_F(TransformSnapshotTest, AlphaTweensAndSettersKeepTheColourAndStartWhereAsked)
{
    GameObject* label = Keep(Make("Label"));
    label->AddComponent<OrvixEngine::MeshRenderer>();
    auto* mesh = label->AddComponent<OrvixEngine::TextMesh>();
    mesh->set_color(Color{0.2f, 0.4f, 0.6f, 0.5f});
    // With the flag false the tween starts from the alpha the text has. An 8-bit channel cannot
    // hold 0.5 exactly, as 0.5 * 255 = 127.5, so the check below allows one step of 1/255.
    ScriptUtility::TweenTextAlpha(mesh, false, EaseType::Linear, 1.0f, 0.2f, 0.0f);
    EXPECT_NEAR(0.5f, mesh->get_color().a, 1.0f / 255.0f) << "from the current alpha";
    RunSeconds(0.1);
    // Half of the duration has passed, so the alpha lies somewhere between its ends. Only the
    // bounds are checked, as the exact value depends on the frame steps.
    EXPECT_GT(mesh->get_color().a, 0.5f);
    EXPECT_LT(mesh->get_color().a, 1.0f);
    RunSeconds(0.2);
    // Full alpha is 255 / 255 and so survives the 8-bit storage exactly.
    EXPECT_FLOAT_EQ(1.0f, mesh->get_color().a);
    // The green channel stands for the rest of the colour, which the alpha tween must write back
    // unchanged.
    EXPECT_NEAR(0.4f, mesh->get_color().g, 1.0f / 255.0f);
    ScriptUtility::TweenTextAlpha(mesh, true, EaseType::Linear, 1.0f, 0.2f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, mesh->get_color().a) << "from zero at once";

    GameObject* spriteObject = Keep(Make("Sprite"));
    auto* sprite = spriteObject->AddComponent<OrvixEngine::SpriteRenderer>();
    sprite->set_color(Color{0.1f, 0.2f, 0.3f, 1.0f});
    // This one takes the transform, not the sprite renderer, and finds the renderer from it.
    ScriptUtility::TweenSpriteAlpha(spriteObject->get_transform(), true, EaseType::Linear, 0.5f,
                                    0.2f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, sprite->get_color().a);
    // Also lets the text tween started just above run out. Were it still going, it would overwrite
    // the alpha that SetTextAlpha writes below.
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(0.5f, sprite->get_color().a);

    ScriptUtility::SetTextAlpha(label->get_transform(), 0.25f);
    ScriptUtility::SetSpriteAlpha(spriteObject->get_transform(), 0.75f);
    ExpectColour(Color{0.2f, 0.4f, 0.6f, 0.25f}, mesh->get_color(), 1.0f / 255.0f);
    // Compared with no tolerance, since the sprite keeps its colour in floats where the text
    // rounds to 8 bits.
    ExpectColour(Color{0.1f, 0.2f, 0.3f, 0.75f}, sprite->get_color(), 0.0f);

    // The shader is built natively from text, so the material test does not need a shader asset.
    auto* shader = static_cast<::Shader*>(::Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 +
        "\" }";
    // The _Color property is what the material's colour is stored in. The same GLES3 text is
    // placed in both the vertex and the fragment program.
    shader->SetScriptText(
        "Shader \"Tests/Tinted\" { Properties { _Color (\"Tint\", Color) = (1,1,1,1) } "
        "SubShader { Pass { Program \"vp\" { " +
            program + " } Program \"fp\" { " + program + " } } } }",
        0);
    GameObject* box = Keep(Make("Box"));
    auto* renderer = box->AddComponent<OrvixEngine::MeshRenderer>();
    // The managed material needs a managed shader, so the native one is passed through its
    // wrapper.
    renderer->set_sharedMaterial(ScriptNew<OrvixEngine::Material>(
        reinterpret_cast<OrvixEngine::Shader*>(GetOrCreateManagedWrapper(shader))));
    renderer->get_material()->set_color(Color{0.3f, 0.6f, 0.9f, 1.0f});
    ScriptUtility::SetMaterialAlpha(box->get_transform(), 0.5f);
    ExpectColour(Color{0.3f, 0.6f, 0.9f, 0.5f}, renderer->get_material()->get_color(), 0.0f);

    GameObject* empty = Keep(Make("Empty"));
    // The first three calls meet an object without the component they look for, the last a null
    // transform. The lambdas are wrapped in std::function because a braced list needs one element
    // type.
    for (const auto& call :
         {std::function<void()>([&] { ScriptUtility::SetTextAlpha(empty->get_transform(), 1); }),
          std::function<void()>([&] { ScriptUtility::SetSpriteAlpha(empty->get_transform(), 1); }),
          std::function<void()>([&]
                                { ScriptUtility::SetMaterialAlpha(empty->get_transform(), 1); }),
          std::function<void()>([] { ScriptUtility::SetTextAlpha(nullptr, 1); })})
        EXPECT_EQ("System.NullReferenceException", RaisedClass(call));
}
} // namespace
