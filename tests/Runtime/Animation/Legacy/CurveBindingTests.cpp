// Curve keys, their hash and lookup, and the resolution of clip curves to
// transform fields, activity, material properties, blend shapes and
// serialized fields, with the writers of the non-transform kinds.
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"

#include <gtest/gtest.h>

namespace
{
class CurveBindingTest : public LegacyAnimationTest
{
protected:
    // Binds one key on the hierarchy under root and gives its target.
    CurveTarget BindOne(Transform& root, const char* path, int classID, const char* attribute)
    {
        // Follows the order binding depends on: create the lookup, fill in the key, hash it, add
        // it, then bind. Hashing comes after the fields because it stores its result in the key.
        CurveKeyLookup lookup;
        CreateCurveKeyLookup(lookup);
        CurveBindingKey key;
        key.path = path;
        key.classID = classID;
        key.attribute = attribute;
        HashCurveBindingKey(key);
        EXPECT_EQ(AddCurveBindingKey(lookup, key), 0u);
        dynamic_array<CurveTarget> targets(kMemTempAlloc);
        dynamic_array<Transform*> animated(kMemTempAlloc);
        std::uint32_t mask = 0;
        BindLegacyCurves(*GetCurveTypeTreeCache(), lookup, root, targets, animated, mask);
        EXPECT_EQ(targets.size(), 1u);
        // The size check above does not stop the test, so an empty result gives an unbound target
        // here and no read past the end.
        return targets.empty() ? CurveTarget() : targets[0];
    }
};

// Builds a key that is ready for a lookup, with its hash already stored. The script stays 0 unless
// a test needs two keys that differ in nothing else.
CurveBindingKey HashedKey(const char* path, int classID, const char* attribute, InstanceID script = 0)
{
    CurveBindingKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    HashCurveBindingKey(key);
    return key;
}

TEST(CurveBindingKeyTest, HashIgnoresClassAndScriptAndNeverGivesTheReservedValues)
{
    // With an empty path and attribute only the final XOR with 4 is left, so the hash is 4.
    EXPECT_EQ(HashedKey("", 4, "").hash, 4u);
    // The two keys differ in the script alone. They share a hash but do not compare equal, so the
    // lookup has to compare whole keys and gives them the indices 0 and 1.
    const CurveBindingKey a = HashedKey("arm/hand", 114, "m_Value", 70);
    const CurveBindingKey b = HashedKey("arm/hand", 114, "m_Value", 72);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_FALSE(a == b);
    // Characters above 127 are taken as negative.
    CurveBindingKey high;
    high.path = "\xC3";
    HashCurveBindingKey(high);
    // The byte 0xC3 is extended to 0xFFFFFFC3. Its top four bits are folded down by 24 places and
    // cleared, which gives 0x0FFFFF33, and the XOR with 4 makes it 0x0FFFFF37.
    EXPECT_EQ(high.hash, (0xFFFFFFC3u ^ (0xF0000000u >> 24) ^ 0xF0000000u) ^ 4u);
    // "\x04" hashes to 4, which XOR 4 makes 0: raised to 2.
    EXPECT_EQ(HashedKey("\x04", 4, "").hash, 2u);

    CurveKeyLookup lookup;
    CreateCurveKeyLookup(lookup);
    EXPECT_EQ(AddCurveBindingKey(lookup, a), 0u);
    EXPECT_EQ(AddCurveBindingKey(lookup, b), 1u);
    // Adding an equal key again gives the index it already has and does not grow the lookup.
    EXPECT_EQ(AddCurveBindingKey(lookup, HashedKey("arm/hand", 114, "m_Value", 70)), 0u);
    // Find reports -1 for an unknown key and does not add it; the count of 3002 at the end would
    // show an extra one.
    EXPECT_EQ(lookup.Find(HashedKey("leg", 4, "m_LocalScale")), -1);
    // Far more keys than the initial room keep their indices.
    for (int i = 0; i < 3000; ++i)
    {
        // The vector is static and gets its full size once, so the strings stay at their addresses
        // while the lookup holds keys made from them.
        static std::vector<std::string> paths(3000);
        paths[i] = "bone" + std::to_string(i);
        CurveBindingKey key;
        key.path = paths[i];
        key.classID = 4;
        key.attribute = "m_LocalPosition";
        HashCurveBindingKey(key);
        // Indices follow the order of adding. Keys a and b took 0 and 1, so bone i gets i + 2 and
        // the total is 3002.
        ASSERT_EQ(AddCurveBindingKey(lookup, key), static_cast<std::uint32_t>(i + 2));
    }
    EXPECT_EQ(lookup.GetKeyCount(), 3002u);
    EXPECT_EQ(lookup.Find(a), 0);
}

TEST_F(CurveBindingTest, TransformActivityAndMissingTargets)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& arm = MakeGameObject("Arm", &TransformOf(root));

    // An empty path means the root itself. For a transform field the address is that of the stored
    // value, which the writer can then fill directly.
    const CurveTarget self = BindOne(TransformOf(root), "", 4, "m_LocalPosition");
    EXPECT_EQ(self.targetObject, &TransformOf(root));
    EXPECT_EQ(self.targetInstanceID, TransformOf(root).GetInstanceID());
    EXPECT_EQ(GetCurveBindKind(self.bindWord), kCurveBindLocalPosition);
    EXPECT_EQ(self.address, reinterpret_cast<std::uintptr_t>(&TransformOf(root).GetLocalPosition()));

    EXPECT_EQ(GetCurveBindKind(BindOne(TransformOf(root), "Arm", 4, "m_LocalRotation").bindWord),
              kCurveBindLocalRotation);
    // Class 1 is the game object, so the target is the object itself and not its transform or
    // another component.
    const CurveTarget active = BindOne(TransformOf(root), "Arm", 1, "m_IsActive");
    EXPECT_EQ(GetCurveBindKind(active.bindWord), kCurveBindGameObjectActive);
    EXPECT_EQ(active.targetObject, &arm);

    // A value of exactly 0.001 counts as off.
    EXPECT_TRUE(WriteCurveTargetFloat(active, 0.001f));
    EXPECT_FALSE(arm.IsSelfActive());
    // A negative value turns the object on, so the threshold of 0.001 is held against the size of
    // the value and not its sign.
    EXPECT_TRUE(WriteCurveTargetFloat(active, -0.002f));
    EXPECT_TRUE(arm.IsSelfActive());

    // Four ways to miss: no child of that name, no component of that class on the child, an
    // attribute that only starts like a known one, and no such component on the root. Each leaves
    // a target with all three checked members cleared.
    for (const auto& [path, classID, attribute] :
         {std::tuple{"Leg", 4, "m_LocalPosition"}, std::tuple{"Arm", 33, "m_Speed"},
          std::tuple{"Arm", 1, "m_IsActiveX"}, std::tuple{"", 114, "m_Speed"}})
    {
        const CurveTarget target = BindOne(TransformOf(root), path, classID, attribute);
        EXPECT_EQ(target.bindWord, 0u) << path << " " << attribute;
        EXPECT_EQ(target.targetObject, nullptr);
        EXPECT_EQ(target.targetInstanceID, 0);
    }
}

// Class 21 names the material, but the target object is the renderer that holds it. An attribute
// reads as an optional "[n]." for the material, the property name, and an optional component
// suffix.
TEST_F(CurveBindingTest, MaterialAttributesSelectMaterialPropertyAndComponent)
{
    GameObject& root = MakeGameObject("Painted");
    TestMeshRenderer& renderer = AddComponent<TestMeshRenderer>(root);
    renderer.SetMaterialCount(2);
    const struct
    {
        const char* attribute;
        std::uint32_t kind;
        const char* property;
        // Colours and vectors count from 0 for x or r. For a texture, scale takes the first places
        // and offset follows, so "scale.y" is 1 and "offset.x" is 2.
        int component;
        // The material's index, 0 without a "[n]." prefix. Material targets keep it in the address
        // member, which therefore holds no pointer. Index 2 binds although the renderer has only
        // two materials, because the count is checked when writing.
        std::uint64_t material;
    } cases[] = {
        {"_Glow", kCurveBindMaterialFloat, "_Glow", 0, 0},
        {"_Color.a", kCurveBindMaterialVectorComponent, "_Color", 3, 0},
        {"_Color.r", kCurveBindMaterialVectorComponent, "_Color", 0, 0},
        {"_Color.green", kCurveBindMaterialVectorComponent, "_Color", 1, 0},
        {"[1]._MainTex.scale.y", kCurveBindTextureScaleOffsetComponent, "_MainTex", 1, 1},
        {"_MainTex.offset.x", kCurveBindTextureScaleOffsetComponent, "_MainTex", 2, 0},
        {"[2]._Tint.z", kCurveBindMaterialVectorComponent, "_Tint", 2, 2},
        {"_Color.rx", kCurveBindUnbound, nullptr, 0, 0},
        {"_Color.red", kCurveBindUnbound, nullptr, 0, 0},
        {"_Color.q", kCurveBindUnbound, nullptr, 0, 0},
        {"[1]_Color", kCurveBindUnbound, nullptr, 0, 0},
        // A built-in property's tagged ID does not fit the bind word: a
        // truncated one would name another property.
        {"_Time.x", kCurveBindUnbound, nullptr, 0, 0},
    };
    // Checks the premise of the "_Time.x" case: if the ID had no bits in its top byte, it would
    // fit the bind word and the case would prove nothing.
    ASSERT_NE(static_cast<std::uint32_t>(GetPropertyNameID("_Time")) & 0xFF000000u, 0u);
    for (const auto& c : cases)
    {
        const CurveTarget target = BindOne(TransformOf(root), "", 21, c.attribute);
        EXPECT_EQ(GetCurveBindKind(target.bindWord), c.kind) << c.attribute;
        // Unbound means the whole word is 0, not just its kind, and no object is named. The
        // remaining checks apply to bound targets only.
        if (c.kind == kCurveBindUnbound)
        {
            EXPECT_EQ(target.bindWord, 0u) << c.attribute;
            EXPECT_EQ(target.targetObject, nullptr) << c.attribute;
            continue;
        }
        EXPECT_EQ(target.targetObject, &renderer) << c.attribute;
        EXPECT_EQ(GetCurveBindIndex(target.bindWord), static_cast<std::uint32_t>(GetPropertyNameID(c.property)))
            << c.attribute;
        EXPECT_EQ(GetCurveBindComponent(target.bindWord), c.component) << c.attribute;
        EXPECT_EQ(target.address, c.material) << c.attribute;
    }

    // Writes go to the renderer's own instance of the material, made on the
    // first write.
    EXPECT_EQ(renderer.GetMaterial(1), kInstanceIDNone);
    EXPECT_TRUE(WriteCurveTargetFloat(BindOne(TransformOf(root), "", 21, "[1]._Color.a"), 0.25f));
    // The slot held no material before, so the instance found here was made by the write. It
    // records the renderer as its owner.
    auto* instance = dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(renderer.GetMaterial(1)));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetOwnerRendererID(), renderer.GetInstanceID());
    EXPECT_TRUE(WriteCurveTargetFloat(BindOne(TransformOf(root), "", 21, "[1]._Glow"), 3.0f));
    EXPECT_TRUE(WriteCurveTargetFloat(BindOne(TransformOf(root), "", 21, "[1]._MainTex.offset.x"), 0.5f));
    // The later writes to the same slot reuse that instance; a new one for each write would change
    // the ID.
    EXPECT_EQ(renderer.GetMaterial(1), instance->GetInstanceID());

    // A material index at or above the count writes nothing.
    const CurveTarget beyond = BindOne(TransformOf(root), "", 21, "[2]._Glow");
    // The target is bound, yet the write reports failure and does not make room for a third
    // material.
    EXPECT_FALSE(WriteCurveTargetFloat(beyond, 1.0f));
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
}

TEST_F(CurveBindingTest, BlendShapeChannelsBindToTheSkinnedRendererOrEndUnbound)
{
    // The test component registers as class 222. Its curves name class 137, so this test passes
    // class and component to ResolveCurveTarget itself and does not go through BindOne.
    constexpr int kSkinnedRendererClassID = 137;
    GameObject& root = MakeGameObject("Face");
    TestSkinnedRenderer& skinned = AddSkinnedRenderer(root, {"smile", "frown"});
    CurveTypeTreeCache& cache = *GetCurveTypeTreeCache();
    // Both results start at 1, so that a 0 read later must have been written by the resolution.
    std::uint64_t address = 1;
    std::uint32_t bindWord = 1;

    ASSERT_TRUE(ResolveCurveTarget(cache, kSkinnedRendererClassID, skinned, "blendShape.frown", address, bindWord));
    EXPECT_EQ(GetCurveBindKind(bindWord), kCurveBindBlendShape);
    // The index is the channel's place in the mesh's list: "frown" follows "smile", so it is 1.
    EXPECT_EQ(GetCurveBindIndex(bindWord), 1u);
    // A blend shape write needs only the bind word and the component, so the address keeps its
    // default.
    CurveTarget frown;
    frown.bindWord = bindWord;
    frown.targetObject = &skinned;
    EXPECT_TRUE(WriteCurveTargetFloat(frown, 40.0f));
    // One weight per channel, although only the second was written. Fatal, because the next line
    // reads index 1.
    ASSERT_EQ(skinned.skin->GetShapeWeights().size(), 2u);
    EXPECT_EQ(skinned.skin->GetShapeWeights()[1], 40.0f);

    // No such channel: the serialized fields have nothing of that name either.
    EXPECT_FALSE(ResolveCurveTarget(cache, kSkinnedRendererClassID, skinned, "blendShape.wink", address, bindWord));
    EXPECT_EQ(bindWord, 0u);
    // Without the lookup the channels cannot be reached.
    SetBlendShapeRendererLookup(nullptr);
    EXPECT_FALSE(ResolveCurveTarget(cache, kSkinnedRendererClassID, skinned, "blendShape.smile", address, bindWord));
    // The writer also goes through the lookup, so even a target bound earlier fails once the
    // lookup is gone, and the old weight of 40 stays.
    EXPECT_FALSE(WriteCurveTargetFloat(frown, 10.0f));
    EXPECT_EQ(skinned.skin->GetShapeWeights()[1], 40.0f);
}

TEST_F(CurveBindingTest, SerializedFieldsBindByTypeAndFixedOffset)
{
    GameObject& root = MakeGameObject("Swinging");
    TestSwing& swing = AddComponent<TestSwing>(root);

    const CurveTarget speed = BindOne(TransformOf(root), "", TestSwing::kClassID, "m_Speed");
    EXPECT_EQ(GetCurveBindKind(speed.bindWord), kCurveBindFloat);
    // The address is that of the member itself, so a write lands in the component directly.
    EXPECT_EQ(speed.address, reinterpret_cast<std::uintptr_t>(&swing.speed));
    EXPECT_TRUE(WriteCurveTargetFloat(speed, 2.5f));
    EXPECT_EQ(swing.speed, 2.5f);

    // The field is a plain byte, but its transfer marks it as boolean, and that mark decides the
    // kind. The count field has the same type without the mark and stays unbound.
    const CurveTarget flag = BindOne(TransformOf(root), "", TestSwing::kClassID, "m_Flag");
    EXPECT_EQ(GetCurveBindKind(flag.bindWord), kCurveBindBool);
    const CurveTarget on = BindOne(TransformOf(root), "", TestSwing::kClassID, "m_On");
    EXPECT_EQ(GetCurveBindKind(on.bindWord), kCurveBindBool);
    // Starts as true so that the write of exactly 0.001 has something to switch off; 0.0011 then
    // lies just above the threshold.
    swing.on = true;
    EXPECT_TRUE(WriteCurveTargetFloat(on, 0.001f));
    EXPECT_FALSE(swing.on);
    EXPECT_TRUE(WriteCurveTargetFloat(on, 0.0011f));
    EXPECT_TRUE(swing.on);

    // A plain byte, an array element without a fixed place, an unknown name
    // and a reference of another type stay unbound.
    for (const char* attribute : {"m_Count", "m_Values.Array.data", "m_Nothing", "m_GameObject"})
        EXPECT_EQ(BindOne(TransformOf(root), "", TestSwing::kClassID, attribute).bindWord, 0u) << attribute;
}

// The padded class stores eight floats ahead of its speed. If the offset found for the first
// component were reused for the second, the write would land in the padding, which is why the
// padding is checked afterwards.
TEST_F(CurveBindingTest, ComponentsOfDifferentDerivedClassesKeepTheirOwnOffsets)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& a = MakeGameObject("A", &TransformOf(root));
    GameObject& b = MakeGameObject("B", &TransformOf(root));
    TestSwing& plain = AddComponent<TestSwing>(a);
    TestPaddedSwing& padded = AddComponent<TestPaddedSwing>(b);

    // Both curves name the shared base class; the first binding caches a tree.
    const CurveTarget first = BindOne(TransformOf(root), "A", Behaviour::kClassID, "m_Speed");
    const CurveTarget second = BindOne(TransformOf(root), "B", Behaviour::kClassID, "m_Speed");
    EXPECT_EQ(first.address, reinterpret_cast<std::uintptr_t>(&plain.speed));
    EXPECT_EQ(second.address, reinterpret_cast<std::uintptr_t>(&padded.speed));
    EXPECT_TRUE(WriteCurveTargetFloat(second, 7.0f));
    EXPECT_EQ(padded.speed, 7.0f);
    for (float value : padded.padding)
        EXPECT_EQ(value, 0.0f);
}

// The child has its own curve but lies below an animated parent, so only the parent and the other
// branch are listed. The child's key is added first, so the result cannot depend on parents coming
// before their children.
TEST_F(CurveBindingTest, OnlyTheTopmostAnimatedTransformsAreListed)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& parent = MakeGameObject("Parent", &TransformOf(root));
    MakeGameObject("Child", &TransformOf(parent));
    GameObject& other = MakeGameObject("Other", &TransformOf(root));

    CurveKeyLookup lookup;
    CreateCurveKeyLookup(lookup);
    AddCurveBindingKey(lookup, HashedKey("Parent/Child", 4, "m_LocalRotation"));
    AddCurveBindingKey(lookup, HashedKey("Parent", 4, "m_LocalPosition"));
    AddCurveBindingKey(lookup, HashedKey("Other", 4, "m_LocalScale"));
    // A path that leads nowhere still takes a place in the targets, which keeps a key's index
    // usable as the index of its target.
    AddCurveBindingKey(lookup, HashedKey("Missing", 4, "m_LocalScale"));
    dynamic_array<CurveTarget> targets(kMemTempAlloc);
    dynamic_array<Transform*> animated(kMemTempAlloc);
    std::uint32_t mask = 0;
    // A mark left from an earlier binding is cleared first.
    TransformOf(root).SetAnimatedMark(true);
    BindLegacyCurves(*GetCurveTypeTreeCache(), lookup, TransformOf(root), targets, animated, mask);
    ASSERT_EQ(animated.size(), 2u);
    EXPECT_EQ(animated[0], &TransformOf(parent));
    EXPECT_EQ(animated[1], &TransformOf(other));
    // 0xB is binary 1011: three bits for the three kinds of field bound here, position, rotation
    // and scale.
    EXPECT_EQ(mask, 0xBu);
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[3].bindWord, 0u);
}
} // namespace
