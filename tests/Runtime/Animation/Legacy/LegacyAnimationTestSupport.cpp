/*
 * Builds the small world in which legacy curves are bound and played. Namespace-level
 * registrations give four test components rows in the class table, so that the fixture can create
 * them and curves can find them by class ID. SetUp installs the lookup that leads from a component
 * to its skinning state, and TearDown takes it away again. Clips start empty and gain curves
 * through the Add helpers, which reload the clip after each change because its time range is
 * worked out on loading.
 */
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

namespace
{
// Registers the base class first, since the new class names it as its parent. The creation
// function is a lambda without captures, so it can serve as a plain function pointer that builds a
// T.
template <class T, int BaseClassID> void RegisterLegacyTestClass(const char* name)
{
    EnsureClassRegistered(BaseClassID);
    RegisterClassInfo(T::kClassID, BaseClassID, name, sizeof(T),
                      [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                          return NewObjectOfClass<T>(label, mode);
                      },
                      false);
}

const EngineClassRegistration s_TestMeshRenderer(
    TestMeshRenderer::kClassID, [] { RegisterLegacyTestClass<TestMeshRenderer, Renderer::kClassID>("MeshRenderer"); },
    nullptr, nullptr, nullptr);
const EngineClassRegistration s_TestSkinnedRenderer(
    TestSkinnedRenderer::kClassID,
    [] { RegisterLegacyTestClass<TestSkinnedRenderer, Orvix::Component::kClassID>("CanvasRenderer"); }, nullptr,
    nullptr, nullptr);
// This class and the padded one below both have Behaviour as their base, so a curve that names
// Behaviour's class ID can bind to either of them.
const EngineClassRegistration s_TestSwing(TestSwing::kClassID,
                                          [] { RegisterLegacyTestClass<TestSwing, Behaviour::kClassID>("GUILayer"); },
                                          nullptr, nullptr, nullptr);
const EngineClassRegistration s_TestPaddedSwing(
    TestPaddedSwing::kClassID, [] { RegisterLegacyTestClass<TestPaddedSwing, Behaviour::kClassID>("CanvasGroup"); },
    nullptr, nullptr, nullptr);

// Gives null for a component of another class and for a test renderer whose skin has not been made
// yet.
SkinnedMeshRenderer* FindTestSkin(Object& component)
{
    auto* renderer = dynamic_cast<TestSkinnedRenderer*>(&component);
    return renderer != nullptr ? renderer->skin.get() : nullptr;
}

// Sets the slopes of each key to those of the straight lines beside it: (0, 0) and (2, 6) give (6
// - 0) / (2 - 0) = 3 on both facing sides. The times must differ between neighbours, or the
// division is by zero. The make function turns a plain number into the curve's value type and
// serves for values and slopes alike.
template <class Curve, class Value> Curve MakeLinear(std::vector<std::pair<float, float>> keys, Value (*make)(float))
{
    std::vector<typename Curve::Key> built;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        typename Curve::Key key(keys[i].first, make(keys[i].second));
        // At either end the neighbour is the key itself, and the matching slope is then left as
        // the key's constructor set it. A single key therefore divides nothing.
        const std::size_t next = i + 1 < keys.size() ? i + 1 : i;
        const std::size_t previous = i > 0 ? i - 1 : i;
        if (next != i)
            key.outSlope = make((keys[next].second - keys[i].second) / (keys[next].first - keys[i].first));
        if (previous != i)
            key.inSlope = make((keys[i].second - keys[previous].second) / (keys[i].first - keys[previous].first));
        built.push_back(key);
    }
    Curve curve;
    curve.AssignKeys(built.data(), built.size());
    return curve;
}

float SameFloat(float value)
{
    return value;
}
Vector3f OnX(float value)
{
    return Vector3f(value, 0.0f, 0.0f);
}
} // namespace

// The names given here are the ones curves bind by. The flag carries the boolean mark while the
// count, of the same type, does not, so the tests can tell the two apart. The load counter is left
// out because it is not serialized state.
template <class TransferFunction> void TestSwing::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(speed, "m_Speed");
    transfer.Transfer(flag, "m_Flag", kMetaFlagBooleanValue);
    transfer.Transfer(count, "m_Count");
    transfer.Transfer(on, "m_On");
    // Three one-byte fields come before this, so the stream is padded before the array starts.
    transfer.Align();
    transfer.Transfer(values, "m_Values");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestSwing, Behaviour)

template <class TransferFunction> void TestPaddedSwing::TransferFields(TransferFunction& transfer)
{
    // All eight floats go out under one name and ahead of the speed, so the speed's place differs
    // from that in the other behaviour.
    for (float& value : padding)
        transfer.Transfer(value, "m_Padding");
    transfer.Transfer(speed, "m_Speed");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestPaddedSwing, Behaviour)

AnimationCurve MakeLinearCurve(std::vector<std::pair<float, float>> keys)
{
    return MakeLinear<AnimationCurve, float>(std::move(keys), &SameFloat);
}

Vector3Curve MakeLinearXCurve(std::vector<std::pair<float, float>> keys)
{
    return MakeLinear<Vector3Curve, Vector3f>(std::move(keys), &OnX);
}

void LegacyAnimationTest::SetUp()
{
    SceneTest::SetUp();
    SetBlendShapeRendererLookup(&FindTestSkin);
}

void LegacyAnimationTest::TearDown()
{
    // Undone in the reverse order of SetUp, so the lookup is gone before the scene's components
    // are.
    SetBlendShapeRendererLookup(nullptr);
    SceneTest::TearDown();
}

// The name and the legacy flag are set before the reload, so that the load step already sees them.
// The clip has no curves yet; the Add helpers reload it again.
AnimationClip& LegacyAnimationTest::MakeClip(const char* name, bool legacy)
{
    auto* clip = static_cast<AnimationClip*>(
        Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->SetLegacy(legacy);
    Reload(*clip);
    return *clip;
}

void LegacyAnimationTest::AddPositionX(AnimationClip& clip, const char* path, std::vector<std::pair<float, float>> keys)
{
    // This is the clip's record of a path with its curve, not the global Vector3Curve. The cast
    // below assigns only the key data that both curve types share.
    AnimationClip::Vector3Curve curve;
    curve.path = path;
    static_cast<Vector3Curve&>(curve.curve) = MakeLinearXCurve(std::move(keys));
    clip.GetPositionCurves().push_back(curve);
    Reload(clip);
}

void LegacyAnimationTest::AddFloat(AnimationClip& clip, const char* path, int classID, const char* attribute,
                                   std::vector<std::pair<float, float>> keys)
{
    AnimationClip::FloatCurve curve;
    curve.path = path;
    curve.classID = classID;
    curve.attribute = attribute;
    curve.curve = MakeLinearCurve(std::move(keys));
    clip.GetFloatCurves().push_back(curve);
    Reload(clip);
}

// The component is added first and then receives its clips in the order given.
Animation& LegacyAnimationTest::AddAnimation(GameObject& gameObject, std::vector<AnimationClip*> clips)
{
    Animation& animation = AddComponent<Animation>(gameObject);
    animation.SetClips(clips);
    return animation;
}

TestSkinnedRenderer& LegacyAnimationTest::AddSkinnedRenderer(GameObject& gameObject, std::vector<const char*> channels)
{
    // The channels go into the mesh before the skin receives it, in the order given, so a
    // channel's index is its place in the list.
    auto* mesh = static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    for (const char* name : channels)
    {
        MeshBlendShapeChannel channel;
        channel.name.Create(name, kMemBaseObject);
        mesh->GetWritableBlendShapeData().channels.push_back(channel);
    }
    TestSkinnedRenderer& renderer = AddComponent<TestSkinnedRenderer>(gameObject);
    // The skin is tied to the component's instance ID and the object's transform, so the component
    // must exist before it.
    renderer.skin = std::make_unique<SkinnedMeshRenderer>(renderer.GetInstanceID(), &gameObject,
                                                          gameObject.GetTransform());
    renderer.skin->SetMesh(mesh);
    m_Meshes.push_back(mesh);
    return renderer;
}
