// The binding cache: generic bindings below a transform resolved to engine
// component fields, GameObject activity, script fields in the managed
// instance and custom bindings; values read and written through the target.
// Attribute hashes come from zlib's crc32, the oracle of the engine's CRC.
#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace BindingTests
{
// Gives the tests typed access to the memory of a managed instance: they cast GetInstance() to
// this struct and read what the cache wrote. The fields cover the cases that bind differently,
// namely a float, a bool, a reference to an engine object and a reference to another script class.
// A field has to be listed in ORVIX_FIELDS below as well to be described to the script runtime.
struct Animated : OrvixEngine::MonoBehaviour
{
    float power;
    bool armed;
    OrvixEngine::GameObject* follow;
    Animated* buddy;
};

// The same field names at other offsets.
struct Shifted : OrvixEngine::MonoBehaviour
{
    // Three floats push power 12 bytes further back than its first place in Animated. A write that
    // used the offset of Animated would land in padA, which is why the tests check that padA stays
    // 0.
    float padA;
    float padB;
    float padC;
    float power;
};
} // namespace BindingTests

// Engine components with a float and a bool, and a derived class with one
// more field. They claim the IDs of GUIText and ParticleRenderer, which no
// library of this program registers.
class BoundBase : public Orvix::Component
{
public:
    // The tests use this ID in two ways: AddEngineComponent creates the component by it, and a
    // binding names it as the class to look for on the GameObject. The derived class hides it with
    // its own.
    static constexpr int kClassID = 132;
    BoundBase(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    float m_Power = 0.0f;
    // Stored as a byte and not as a bool. The boolean flag given with it in TransferFields marks
    // it as a truth value, and the tests expect it to bind as a bool curve.
    std::uint8_t m_Armed = 0;
};

class BoundDerived : public BoundBase
{
public:
    static constexpr int kClassID = 26;
    BoundDerived(MemoryLabel label, ObjectCreationMode mode) : BoundBase(label, mode) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    float m_Extra = 0.0f;
};

// The strings given here are the names a binding is matched by, through their hashes. Renaming one
// means changing the attribute in the tests as well.
template <class TransferFunction> void BoundBase::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Power, "m_Power");
    transfer.Transfer(m_Armed, "m_Armed", kMetaFlagBooleanValue);
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(BoundBase, Component)

template <class TransferFunction> void BoundDerived::TransferFields(TransferFunction& transfer)
{
    // Names just the field this class adds; the parent class is given to the macro below.
    transfer.Transfer(m_Extra, "m_Extra");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(BoundDerived, BoundBase)

namespace
{
// The image and namespace strings are the ones AddScript looks classes up by, so they have to stay
// the same in both places.
ORVIX_SCRIPT_CLASS(BindingTests::Animated, "BehaviourTests.dll", "BindingTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(power, armed, follow, buddy);
}

ORVIX_SCRIPT_CLASS(BindingTests::Shifted, "BehaviourTests.dll", "BindingTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // The fields are registered in the order in which the struct declares them, pads included, so
    // that power is known under the same name as in Animated but at its later offset.
    ORVIX_FIELDS(padA, padB, padC, power);
}

// Factory with the signature the class registry expects. Each instantiation gives a plain function
// whose address can be stored with the class.
template <class T> Object* CreateBoundObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterBoundBase()
{
    // The parent is registered first because the call below refers to it by ID.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(BoundBase::kClassID, Orvix::Component::kClassID, "GUIText", sizeof(BoundBase),
                      &CreateBoundObject<BoundBase>, false);
}
void RegisterBoundDerived()
{
    // Pulls in BoundBase, which in turn pulls in Component, so the two static registrations below
    // do not depend on which of them is handled first.
    EnsureClassRegistered(BoundBase::kClassID);
    RegisterClassInfo(BoundDerived::kClassID, BoundBase::kClassID, "ParticleRenderer", sizeof(BoundDerived),
                      &CreateBoundObject<BoundDerived>, false);
}
const EngineClassRegistration s_BoundBase(BoundBase::kClassID, &RegisterBoundBase, nullptr, nullptr, nullptr);
const EngineClassRegistration s_BoundDerived(BoundDerived::kClassID, &RegisterBoundDerived, nullptr, nullptr,
                                             nullptr);

// Hashes the characters without the terminating null, starting from 0. Going through zlib keeps
// the expected hashes independent of the engine's own CRC code.
std::uint32_t Hash(const char* text)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

// Builds a binding as a clip would store it, with the attribute as a hash and the class ID cut to
// 16 bits. Path 0 stands for the animated root itself and the default of 1 for an object below it.
// The path is not looked up here: the tests hand the cache the transform to bind on directly.
GenericBinding Binding(int classID, const char* attribute, std::uint32_t path = 1, bool reference = false)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = Hash(attribute);
    binding.classID = static_cast<std::uint16_t>(classID);
    binding.isPPtrCurve = reference ? 1 : 0;
    return binding;
}

class AnimationBindingCacheTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The test world goes first, since its components were made from the scripts' classes and
        // may play the clip. The assets, which the fixture itself keeps track of, follow.
        ResetBehaviourTestWorld();
        for (MonoScript* script : m_Scripts)
            DestroyObjectNow(script);
        if (m_Clip != nullptr)
            DestroyObjectChecked(m_Clip);
    }

    template <class T> T& AddEngineComponent(Orvix::GameObject& gameObject)
    {
        std::string error;
        // The class ID selects the factory registered for T, which is what makes the cast right.
        // The error text is passed on so that a refused component explains itself in the test
        // output.
        auto* component = static_cast<T*>(AddComponentChecked(gameObject, T::kClassID, nullptr, &error));
        EXPECT_NE(nullptr, component) << error;
        return *component;
    }
    MonoBehaviour& AddScript(Orvix::GameObject& gameObject, const char* name)
    {
        MonoBehaviour* behaviour =
            AddTestScript(gameObject, FindScriptingClass("BehaviourTests.dll", "BindingTests", name));
        EXPECT_NE(nullptr, behaviour);
        return *behaviour;
    }
    // A script asset of the behaviour's class.
    MonoScript& ScriptOf(const MonoBehaviour& behaviour)
    {
        MonoScript* script = nullptr;
        // At most one script can match, because a new one is added just when the search finds
        // none. Bindings for the same class therefore share one asset and one instance ID.
        for (MonoScript* candidate : m_Scripts)
        {
            if (candidate->GetClass() == behaviour.GetClass())
                script = candidate;
        }
        if (script == nullptr)
        {
            script = static_cast<MonoScript*>(Object::CreateByClassID(MonoScript::kClassID, kInstanceIDNone,
                                                                      kMemBaseObject, kCreateObjectDefault));
            script->Init(behaviour.GetClass());
            script->RebuildClass();
            m_Scripts.push_back(script);
        }
        return *script;
    }
    // A binding naming a script asset of the behaviour's class.
    GenericBinding ScriptBinding(const MonoBehaviour& behaviour, const char* attribute, bool reference = false)
    {
        // Script components all carry the class ID of MonoBehaviour, so the ID cannot tell two of
        // them on one GameObject apart. The script reference does.
        GenericBinding binding = Binding(MonoBehaviour::kClassID, attribute, 1, reference);
        binding.script = PPtr<Object>(ScriptOf(behaviour).GetInstanceID());
        return binding;
    }

    // The cache is shared by the whole program and keeps its tables from one test to the next. A
    // test that counts tables has to clear them first.
    AnimationBindingCache& Cache() { return GetAnimationBindingCache(); }

    std::vector<MonoScript*> m_Scripts;
    AnimationClip* m_Clip = nullptr;
};

TEST_F(AnimationBindingCacheTest, ActivityEngineFieldsAndKindMismatches)
{
    Orvix::GameObject& root = *CreateTestGameObject("root", true);
    Orvix::GameObject& child = *CreateTestGameObject("child", true);
    child.GetTransform()->SetParent(root.GetTransform());
    BoundBase& component = AddEngineComponent<BoundBase>(child);

    // The root cannot switch itself off; a child can.
    GenericCurveTarget target;
    // Path 0 makes the difference here: the same attribute with the default path binds on the
    // child two lines below. A failed bind also has to leave the target marked as unbound.
    EXPECT_EQ(kUnboundCurve, Cache().BindFloatCurve(Binding(1, "m_IsActive", 0), *root.GetTransform(), target));
    EXPECT_EQ(kCurveTargetUnbound, target.kind);
    EXPECT_EQ(kBoundFloatCurveOnBool, Cache().BindFloatCurve(Binding(1, "m_IsActive"), *child.GetTransform(), target));
    EXPECT_EQ(1.0f, ReadGenericFloat(target));
    // The write returns false although the child does become inactive, so for activity the result
    // does not tell whether something changed. The state is checked on the object instead.
    EXPECT_FALSE(WriteGenericFloat(target, 0.0f));
    EXPECT_FALSE(child.IsSelfActive());
    // Switches the child back on, so the field bindings below run on an active object.
    child.SetActive(true);

    struct Case
    {
        const char* attribute;
        bool reference;
        int expected;
    };
    // The expected result depends on the field and on the kind of curve together: m_Power binds as
    // a float, but not as an object reference. m_Extra exists in BoundDerived alone, and the
    // component here is a plain BoundBase.
    const Case cases[] = {
        {"m_Power", false, kBoundFloatCurve},
        {"m_Armed", false, kBoundFloatCurveOnBool},
        {"m_Power", true, kUnboundCurve},
        {"m_Missing", false, kUnboundCurve},
        {"m_Extra", false, kUnboundCurve},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        GenericCurveTarget bound;
        EXPECT_EQ(c.expected, Cache().BindFloatCurve(Binding(BoundBase::kClassID, c.attribute, 1, c.reference),
                                                     *child.GetTransform(), bound));
        if (c.expected == kUnboundCurve)
        {
            EXPECT_EQ(kCurveTargetUnbound, bound.kind);
        }
    }

    GenericCurveTarget power;
    GenericCurveTarget armed;
    Cache().BindFloatCurve(Binding(BoundBase::kClassID, "m_Power"), *child.GetTransform(), power);
    Cache().BindFloatCurve(Binding(BoundBase::kClassID, "m_Armed"), *child.GetTransform(), armed);
    // For fields the result says whether the stored value changed. The first write goes from 0 to
    // 2.5 and reports true, the repeat reports false.
    EXPECT_TRUE(WriteGenericFloat(power, 2.5f));
    EXPECT_FALSE(WriteGenericFloat(power, 2.5f)) << "the same value again";
    EXPECT_EQ(2.5f, component.m_Power);
    EXPECT_FALSE(WriteGenericFloat(armed, 0.0005f)) << "0.0005 counts as false";
    EXPECT_EQ(0, component.m_Armed);
    // A negative number counts as true, so its size decides and not its sign. The byte is stored
    // as 1 and reads back as 1.0, not as the -1 that was written.
    EXPECT_TRUE(WriteGenericFloat(armed, -1.0f));
    EXPECT_EQ(1, component.m_Armed);
    EXPECT_EQ(1.0f, ReadGenericFloat(armed));

    // No registered binding for a custom type.
    GenericBinding custom = Binding(BoundBase::kClassID, "m_Power");
    // The class and attribute alone would bind, as shown above. A custom type takes the binding
    // down another route, and without a match there it does not fall back to the field.
    custom.customType = 19;
    GenericCurveTarget none;
    EXPECT_EQ(kUnboundCurve, Cache().BindFloatCurve(custom, *child.GetTransform(), none));
}

TEST_F(AnimationBindingCacheTest, ADerivedComponentNeverGetsAnotherClasssOffsets)
{
    Orvix::GameObject& derivedHolder = *CreateTestGameObject("derived", true);
    Orvix::GameObject& baseHolder = *CreateTestGameObject("base", true);
    BoundDerived& derived = AddEngineComponent<BoundDerived>(derivedHolder);
    AddEngineComponent<BoundBase>(baseHolder);

    // Both bind under the base class's ID; only the derived one has m_Extra.
    GenericCurveTarget extra;
    // Deriving from the named class is enough to be found, and the fields are then taken from the
    // component's actual class, 26, not from the 132 in the binding. An assertion, because the
    // write below needs a bound target.
    ASSERT_EQ(kBoundFloatCurve,
              Cache().BindFloatCurve(Binding(BoundBase::kClassID, "m_Extra"), *derivedHolder.GetTransform(), extra));
    WriteGenericFloat(extra, 7.0f);
    EXPECT_EQ(7.0f, derived.m_Extra);
    GenericCurveTarget outside;
    // The same binding again, now on a plain BoundBase. The order matters: if the cache kept the
    // fields of the derived class under ID 132, this lookup would find m_Extra and give an offset
    // past the end of the smaller object.
    EXPECT_EQ(kUnboundCurve,
              Cache().BindFloatCurve(Binding(BoundBase::kClassID, "m_Extra"), *baseHolder.GetTransform(), outside));
}

TEST_F(AnimationBindingCacheTest, ScriptFieldsBindInTheManagedInstanceOfTheirOwnClass)
{
    Orvix::GameObject& holder = *CreateTestGameObject("holder", true);
    MonoBehaviour& animated = AddScript(holder, "Animated");
    MonoBehaviour& shifted = AddScript(holder, "Shifted");
    auto* fields = reinterpret_cast<BindingTests::Animated*>(animated.GetInstance());
    auto* shiftedFields = reinterpret_cast<BindingTests::Shifted*>(shifted.GetInstance());
    ASSERT_TRUE(fields != nullptr && shiftedFields != nullptr);
    // Brings the table count to 0, whatever earlier tests left behind, so that the 2 expected
    // below is exact.
    Cache().ClearScriptTables();

    GenericCurveTarget power;
    GenericCurveTarget shiftedPower;
    GenericCurveTarget armed;
    EXPECT_EQ(kBoundFloatCurve, Cache().BindFloatCurve(ScriptBinding(animated, "power"), *holder.GetTransform(), power));
    EXPECT_EQ(kBoundFloatCurve,
              Cache().BindFloatCurve(ScriptBinding(shifted, "power"), *holder.GetTransform(), shiftedPower));
    EXPECT_EQ(kBoundFloatCurveOnBool,
              Cache().BindFloatCurve(ScriptBinding(animated, "armed"), *holder.GetTransform(), armed));
    // Three curves were bound but two tables exist: power and armed of Animated share one, and
    // Shifted has its own.
    EXPECT_EQ(2u, Cache().GetScriptTableCount());
    WriteGenericFloat(power, 3.0f);
    WriteGenericFloat(shiftedPower, 4.0f);
    WriteGenericFloat(armed, 1.0f);
    EXPECT_EQ(3.0f, fields->power);
    EXPECT_EQ(4.0f, shiftedFields->power);
    EXPECT_EQ(0.0f, shiftedFields->padA);
    EXPECT_TRUE(fields->armed);

    // An engine object field binds object references of its class; a field
    // typed as a script class is not animatable.
    GenericCurveTarget follow;
    GenericCurveTarget buddy;
    // Both reference fields hold managed pointers. What differs is the declared class: follow is
    // an engine class, while buddy is a script class and stays unbound.
    EXPECT_EQ(1, Cache().BindObjectReferenceCurve(ScriptBinding(animated, "follow", true), *holder.GetTransform(),
                                                  follow));
    EXPECT_EQ(kUnboundCurve,
              Cache().BindObjectReferenceCurve(ScriptBinding(animated, "buddy", true), *holder.GetTransform(), buddy));
    EXPECT_EQ(0, ReadGenericObjectReference(follow));
    // References are written and read as instance IDs, with 0 for none, while the field itself
    // holds a managed object. The write has to turn one into the other, hence the check below that
    // follow is no longer null.
    EXPECT_TRUE(WriteGenericObjectReference(follow, holder.GetInstanceID()));
    EXPECT_EQ(holder.GetInstanceID(), ReadGenericObjectReference(follow));
    EXPECT_NE(nullptr, fields->follow);
    EXPECT_FALSE(WriteGenericObjectReference(follow, holder.GetInstanceID()));

    // Script tables go when script classes unload, and come back on demand.
    GetEngineCallbackLists().willUnloadScriptClasses.Invoke();
    // Nothing clears the cache directly here; it reacts to the callback. Tables kept past that
    // point would describe fields of classes that are gone.
    EXPECT_EQ(0u, Cache().GetScriptTableCount());
    EXPECT_EQ(kBoundFloatCurve, Cache().BindFloatCurve(ScriptBinding(animated, "power"), *holder.GetTransform(), power));
    // One table and not two, since just Animated has been bound again.
    EXPECT_EQ(1u, Cache().GetScriptTableCount());

    // A binding whose script no component of the GameObject runs.
    GenericBinding stray = ScriptBinding(animated, "power");
    // Class ID and attribute stay valid, and the instance ID belongs to a live object, but that
    // object is no script. The failure therefore comes from matching the script.
    stray.script = PPtr<Object>(holder.GetInstanceID());
    GenericCurveTarget strayTarget;
    EXPECT_EQ(kUnboundCurve, Cache().BindFloatCurve(stray, *holder.GetTransform(), strayTarget));
}
// Legacy clips bind a script component's field through its script: the
// value lands in the managed instance, at each script class's own offset.
TEST_F(AnimationBindingCacheTest, LegacyFloatCurvesOnScriptFieldsWriteTheManagedInstance)
{
    Orvix::GameObject& holder = *CreateTestGameObject("holder", true);
    MonoBehaviour& animated = AddScript(holder, "Animated");
    MonoBehaviour& shifted = AddScript(holder, "Shifted");
    m_Clip = static_cast<AnimationClip*>(
        Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Clip->SetName("Pulse");
    m_Clip->SetLegacy(true);
    // Adds two curves that agree in attribute and class ID and differ in their script. If curves
    // were told apart without the script, both values would end up in one component.
    for (const auto& [behaviour, value] : {std::pair<MonoBehaviour*, float>{&animated, 3.0f}, {&shifted, 4.0f}})
    {
        AnimationClip::FloatCurve curve;
        curve.attribute = "power";
        curve.classID = MonoBehaviour::kClassID;
        curve.script.m_InstanceID = ScriptOf(*behaviour).GetInstanceID();
        // Both keys hold the same value, so the expected result does not hinge on the time at
        // which the clip is sampled.
        const Keyframe keys[] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
        curve.curve.AssignKeys(keys, 2);
        m_Clip->GetFloatCurves().push_back(curve);
    }
    // The clip is filled in memory and not read from a file, so the step that follows loading is
    // run by hand once the curves are in place.
    m_Clip->OnAfterLoad(0);
    auto* animation = static_cast<Animation*>(AddComponentByName(holder, "Animation", nullptr));
    animation->SetClips({m_Clip});
    ASSERT_TRUE(animation->Play("Pulse", Animation::kStopSameLayer));
    // Applies the state that Play has just enabled, without needing a running update loop.
    animation->Sample();
    EXPECT_EQ(3.0f, reinterpret_cast<BindingTests::Animated*>(animated.GetInstance())->power);
    EXPECT_EQ(4.0f, reinterpret_cast<BindingTests::Shifted*>(shifted.GetInstance())->power);
    EXPECT_EQ(0.0f, reinterpret_cast<BindingTests::Shifted*>(shifted.GetInstance())->padA);
}
} // namespace
