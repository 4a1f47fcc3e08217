// The switches and stored values of volume blending over a test component
// with a public field of every kind: which fields are flagged and recorded,
// boxed stores, writing back and interpolating through reflection, the
// record-list editing rules, blending two snapshots and finding snapshots
// and components.
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace GradingTests
{
// Public fields of every kind; only six of them can blend.
struct Tunables : OrvixEngine::MonoBehaviour
{
    float speed;
    // The two kinds that cannot blend are the int and the string: count and label never get a
    // switch or a record, while the other six fields do.
    std::int32_t count;
    System::String* label;
    bool lit;
    OrvixEngine::Color tint;
    OrvixEngine::Vector2 offset;
    OrvixEngine::Vector3 scale;
    OrvixEngine::Vector4 weights;
};

// The float, int, string and Color of the edge case.
struct FourFields : OrvixEngine::MonoBehaviour
{
    // The first test reads the flags by index, level at 0 and shade at 1, so these two must keep
    // their relative order here and in the ORVIX_FIELDS list below.
    float level;
    std::int32_t steps;
    System::String* caption;
    OrvixEngine::Color shade;
};

// The struct name and this namespace form the full type name "GradingTests.Tunables", the key by
// which the tests look up switches and records. Renaming either one means changing those strings
// as well.
ORVIX_SCRIPT_CLASS(Tunables, Kelvandor::kGameImage, "GradingTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(speed, count, label, lit, tint, offset, scale, weights);
}

ORVIX_SCRIPT_CLASS(FourFields, Kelvandor::kGameImage, "GradingTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(level, steps, caption, shade);
}
} // namespace GradingTests

// Named: the unity build joins this file's helpers with other tests'.
namespace GradingBlendingTesting
{
using GradingTests::FourFields;
using GradingTests::Tunables;

// Converts script strings to std::string so that EXPECT_EQ compares the texts in order instead of
// comparing pointers. An empty array gives an empty vector.
std::vector<std::string> Texts(ScriptArray<System::String*>* names)
{
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < ScriptNullCheck(names)->Length(); ++i)
        texts.push_back(ScriptStringToUTF8(names->At(i)));
    return texts;
}

// Looks a field up by name through reflection. The tests pass only names registered for Tunables,
// so the result is used without a check; a misspelt name would surface inside the code under test.
System::Reflection::FieldInfo* FieldOf(System::Type* type, const char* name)
{
    return type->GetField(ScriptStringNew(name));
}

using Names = std::vector<std::string>;

class GradingBlending : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        // Without a graphics device the set-up ends here with m_Tunables and m_Effect still null,
        // which is why TearDown tests m_Effect before using it.
        if (!HasDevice())
            return;
        // Added before anything a test adds itself: the component listing in the last test expects
        // m_Tunables ahead of the FourFields component.
        m_Tunables = AddEffect<Tunables>();
        ASSERT_NE(m_Tunables, nullptr);
        m_Effect = AddEffect<Effects::GradingEffect>();
        ASSERT_NE(m_Effect, nullptr);
    }
    void TearDown() override
    {
        // OnDisable gives back the materials and strips the effect made on activation, so it has
        // to run while the world it lives in still stands.
        if (m_Effect != nullptr)
            m_Effect->OnDisable();
        EffectWorld::TearDown();
    }

    // Derives the vector and colour fields from one channel value, so that blending channel 0 into
    // channel 1 gives simple results. Channel 0 gives tint (0, 1, 0.5, 1) and offset (0, 0);
    // channel 1 gives tint (1, 0, 0.5, 1) and offset (1, 2). At weight t, tint.r is therefore t,
    // tint.g is 1 - t and offset.y is 2t. The label is left alone.
    void SetValues(float speed, bool lit, float channel)
    {
        m_Tunables->speed = speed;
        m_Tunables->count = 7;
        m_Tunables->lit = lit;
        m_Tunables->tint = OrvixEngine::Color{channel, 1.0f - channel, 0.5f, 1.0f};
        m_Tunables->offset = OrvixEngine::Vector2{channel, 2.0f * channel};
        m_Tunables->scale = OrvixEngine::Vector3{channel, 0.0f, -channel};
        m_Tunables->weights = OrvixEngine::Vector4{channel, channel, 1.0f, 4.0f * channel};
    }

    // The effect's switches: the test component and all its blendable
    // fields on.
    Effects::ComponentBlendFlags* SwitchOnTunables()
    {
        // New switches start off at both levels, for the component and for its fields, so both are
        // turned on below. The returned object is the one the effect holds: a test that edits it
        // changes what the effect captures and applies.
        m_Effect->blendFlags->AddComponentFlags(m_Tunables);
        Effects::ComponentBlendFlags* flags =
            m_Effect->blendFlags->FindComponentFlags(Str("GradingTests.Tunables"));
        ScriptNullCheck(flags)->enabled = true;
        for (Effects::FieldBlendFlag* flag : *flags->fieldFlags)
            flag->enabled = true;
        return flags;
    }

    Tunables* m_Tunables = nullptr;
    Effects::GradingEffect* m_Effect = nullptr;
};
} // namespace GradingBlendingTesting
using namespace GradingBlendingTesting;

TEST_F(GradingBlending, OnlyTheSixValueTypesAreFlaggedRecordedAndListed)
{
    auto* four = AddEffect<FourFields>();
    // Built from a live component, the switches come from scanning its type's fields. The cast
    // gives the argument the Component type; other tests build the same class from a type name
    // alone.
    auto* flags =
        ScriptNew<Effects::ComponentBlendFlags>(static_cast<OrvixEngine::Component*>(four));
    EXPECT_EQ(ScriptStringToUTF8(flags->componentType), "GradingTests.FourFields");
    EXPECT_FALSE(flags->enabled);
    // Four fields are declared, but the int and the string are dropped, which leaves two.
    ASSERT_EQ(flags->fieldFlags->get_Count(), 2);
    EXPECT_EQ(ScriptStringToUTF8(flags->fieldFlags->get_Item(0)->name), "level");
    EXPECT_EQ(ScriptStringToUTF8(flags->fieldFlags->get_Item(0)->fieldTypeName), "System.Single");
    EXPECT_EQ(ScriptStringToUTF8(flags->fieldFlags->get_Item(1)->name), "shade");
    EXPECT_EQ(ScriptStringToUTF8(flags->fieldFlags->get_Item(1)->fieldTypeName),
              "OrvixEngine.Color");
    EXPECT_TRUE(Texts(flags->EnabledFieldNames()).empty());
    // Switched on, a ghost flag among them: records for the two only.
    for (Effects::FieldBlendFlag* flag : *flags->fieldFlags)
        flag->enabled = true;
    // A flag is built from a real field and then renamed. The result is an enabled switch whose
    // name matches no field of FourFields, and the record must pass over it.
    auto* ghost =
        ScriptNew<Effects::FieldBlendFlag>(FieldOf(ScriptTypeObjectOf<Tunables>(), "speed"));
    ghost->name = Str("ghost");
    ghost->enabled = true;
    flags->fieldFlags->Add(ghost);
    four->level = 0.25f;
    four->shade = OrvixEngine::Color{0.1f, 0.2f, 0.3f, 0.4f};
    // The component's own switch is still off here; only the field switches were turned on. The
    // constructor goes by the field switches alone, and copies the values the component has at
    // this moment.
    auto* record =
        ScriptNew<Effects::ComponentValueRecord>(static_cast<OrvixEngine::Component*>(four), flags);
    EXPECT_EQ(Texts(record->FieldRecordNames()), (Names{"level", "shade"}));
    // Stored values are copies, not results of arithmetic, so exact comparison of floats is right
    // here.
    EXPECT_EQ(record->FindFieldRecord(Str("level"))->storedFloat, 0.25f);
    EXPECT_EQ(record->FindFieldRecord(Str("shade"))->storedColor.b, 0.3f);
    EXPECT_EQ(Effects::ComponentValueRecord::ListBlendableFields(four)->Length(), 2);
    // A null component gives an empty array, so callers can read the length without a test of
    // their own.
    EXPECT_EQ(Effects::ComponentValueRecord::ListBlendableFields(nullptr)->Length(), 0);
    EXPECT_EQ(Effects::ComponentValueRecord::ListBlendableFields(m_Tunables)->Length(), 6);

    struct Case
    {
        const char* name;
        bool supported;
    };
    // The names are full script type names and the match is case-sensitive: "System.Single" passes
    // and "system.single" does not.
    for (const Case c : {Case{"System.Single", true}, Case{"System.Boolean", true},
                         Case{"OrvixEngine.Color", true}, Case{"OrvixEngine.Vector2", true},
                         Case{"OrvixEngine.Vector3", true}, Case{"OrvixEngine.Vector4", true},
                         Case{"System.Int32", false}, Case{"System.String", false},
                         Case{"system.single", false}, Case{"", false}})
        EXPECT_EQ(Effects::FieldValueRecord::IsSupportedTypeName(Str(c.name)), c.supported)
            << c.name;
    // Null is checked apart from the table because the loop turns each name into a script string
    // first.
    EXPECT_FALSE(Effects::FieldValueRecord::IsSupportedTypeName(nullptr));
}

TEST_F(GradingBlending, AStoredValueOfTheWrongBoxedTypeRaisesAndAnUnsetTypeStoresNothing)
{
    auto* record = ScriptNew<Effects::FieldValueRecord>(Str("speed"), Str("System.Single"));
    record->StoreBoxedValue(ScriptBoxValue(2.5f));
    EXPECT_EQ(record->storedFloat, 2.5f);
    bool raised = false;
    try
    {
        // The record's type name decides how the box is opened. This one expects a float, so a
        // boxed Color raises an invalid cast instead of being converted.
        record->StoreBoxedValue(ScriptBoxValue(OrvixEngine::Color{1, 1, 1, 1}));
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // A script exception travels through C++ inside the wrapper; ScriptCatch picks out the one
        // script type expected here.
        raised = ScriptCatch<System::InvalidCastException>(wrapper) != nullptr;
    }
    EXPECT_TRUE(raised);
    // The failed store leaves the earlier value in place, since opening the box fails before
    // anything is assigned.
    EXPECT_EQ(record->storedFloat, 2.5f);
    auto* unset = ScriptNew<Effects::FieldValueRecord>(Str("speed"), nullptr);
    // A null type name selects no slot: the store does nothing, raises nothing, and the float
    // keeps its initial 0.
    unset->StoreBoxedValue(ScriptBoxValue(3.0f));
    EXPECT_EQ(unset->storedFloat, 0.0f);
}

TEST_F(GradingBlending, BlendingWritesTheClampedInterpolationAndBooleansTakeTheTarget)
{
    // The switches come first because CaptureSnapshot records according to them; with everything
    // off there would be nothing to blend.
    SwitchOnTunables();
    SetValues(1.0f, false, 0.0f);
    // A snapshot holds copies, so the next SetValues changes the live component but not these
    // stored values. The pair then spans speed 1 to 3 and channel 0 to 1.
    Effects::EffectSnapshot* from = m_Effect->blendFlags->CaptureSnapshot(m_Effect);
    SetValues(3.0f, true, 1.0f);
    Effects::EffectSnapshot* to = m_Effect->blendFlags->CaptureSnapshot(m_Effect);
    EXPECT_EQ(Texts(from->ComponentRecordNames()), (Names{"GradingTests.Tunables"}));
    struct Case
    {
        float weight;
        float t; // the clamped weight
    };
    // The weights 1.5 and -1 lie outside the range and must act as 1 and 0. At 0.25 the speed is 1
    // + 2 * 0.25 = 1.5. These weights are exact in binary, so the results can be compared exactly.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.25f, 0.25f}, Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}})
    {
        SCOPED_TRACE(c.weight);
        // Values from neither snapshot are put in first, so that a field the blend failed to write
        // shows up. Setting lit to false matters most: it must come out true even at weight 0,
        // because a boolean takes the target's value whatever the weight.
        SetValues(-9.0f, false, -9.0f);
        // Differs from the 7 that SetValues gave when the snapshots were taken; a count restored
        // from a snapshot would fail the last check of the loop.
        m_Tunables->count = 1;
        from->ApplyBlendTo(m_Effect, to, c.weight);
        EXPECT_EQ(m_Tunables->speed, 1.0f + 2.0f * c.t);
        EXPECT_TRUE(m_Tunables->lit);
        EXPECT_EQ(m_Tunables->tint.r, c.t);
        EXPECT_EQ(m_Tunables->tint.g, 1.0f - c.t);
        EXPECT_EQ(m_Tunables->offset.y, 2.0f * c.t);
        EXPECT_EQ(m_Tunables->scale.z, -c.t);
        EXPECT_EQ(m_Tunables->weights.w, 4.0f * c.t);
        EXPECT_EQ(m_Tunables->count, 1); // not a blendable kind
    }
    // Applying writes the stored values exactly, booleans included.
    SetValues(-9.0f, true, -9.0f);
    from->ApplyTo(m_Effect);
    EXPECT_EQ(m_Tunables->speed, 1.0f);
    EXPECT_FALSE(m_Tunables->lit);
    EXPECT_EQ(m_Tunables->weights.z, 1.0f);

    // Records of a component or field that is not there are skipped.
    auto* missing = ScriptNew<Effects::ComponentBlendFlags>(Str("GradingTests.Absent"));
    // Switched on, so that the only reason to skip this entry is that no such component exists on
    // the effect's object.
    missing->enabled = true;
    m_Effect->blendFlags->componentFlags->Add(missing);
    from->componentRecords->Add(
        ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.Absent")));
    // Index 0 is still the Tunables record, as the absent one was appended after it. The flag is
    // built from a stored field record and renamed, so its switch is on the list but no field
    // answers to it.
    auto* ghost = ScriptNew<Effects::FieldBlendFlag>(
        from->componentRecords->get_Item(0)->fieldRecords->get_Item(0));
    ghost->name = Str("ghost");
    m_Effect->blendFlags->FindComponentFlags(Str("GradingTests.Tunables"))->fieldFlags->Add(ghost);
    from->ApplyTo(m_Effect);
    from->ApplyBlendTo(m_Effect, to, 0.5f);
    // Halfway between 1 and 3. The value shows that the unmatched entries are passed over without
    // stopping the real fields from being written.
    EXPECT_EQ(m_Tunables->speed, 2.0f);
}

TEST_F(GradingBlending, FieldRecordsInsertByIndexAndCapturingAgainOnlyAddsMissingFields)
{
    System::Type* type = ScriptTypeObjectOf<Tunables>();
    auto* record = ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.Tunables"));
    // Without an index the record goes to the end of the list.
    record->AddFieldRecord(FieldOf(type, "speed"), m_Tunables);
    record->AddFieldRecord(FieldOf(type, "lit"), m_Tunables);
    // An int field cannot be stored: the call returns null and leaves the list as it was, as the
    // names below confirm.
    EXPECT_EQ(record->AddFieldRecord(FieldOf(type, "count"), m_Tunables), nullptr);
    record->AddFieldRecord(FieldOf(type, "tint"), m_Tunables, 0);
    EXPECT_EQ(Texts(record->FieldRecordNames()), (Names{"tint", "speed", "lit"}));
    // Three records exist, so index 3 is one past the last and appends. The -1 on the next call
    // appends too; it does not count back from the end.
    record->AddFieldRecord(FieldOf(type, "offset"), m_Tunables, 3);
    record->AddFieldRecord(FieldOf(type, "scale"), m_Tunables, -1);
    EXPECT_EQ(Texts(record->FieldRecordNames()),
              (Names{"tint", "speed", "lit", "offset", "scale"}));
    record->RemoveFieldRecord(record->FindFieldRecord(Str("lit")));
    EXPECT_EQ(Texts(record->FieldRecordNames()), (Names{"tint", "speed", "offset", "scale"}));

    // Index 2 of two appends.
    auto* two = ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.Tunables"));
    two->AddFieldRecord(FieldOf(type, "speed"), m_Tunables);
    two->AddFieldRecord(FieldOf(type, "lit"), m_Tunables);
    two->AddFieldRecord(FieldOf(type, "tint"), m_Tunables, 2);
    EXPECT_EQ(Texts(two->FieldRecordNames()), (Names{"speed", "lit", "tint"}));

    Effects::ComponentBlendFlags* flags = SwitchOnTunables();
    // Leaves speed as the only field switched on, so that the first capture makes a single record
    // and the second has something to add.
    for (Effects::FieldBlendFlag* flag : *flags->fieldFlags)
        flag->enabled = ScriptStringToUTF8(flag->name) == "speed";
    m_Tunables->speed = 1.0f;
    auto* snapshot = ScriptNew<Effects::EffectSnapshot>(m_Effect);
    Effects::ComponentValueRecord* captured = snapshot->CaptureComponent(m_Tunables, flags);
    EXPECT_EQ(Texts(captured->FieldRecordNames()), (Names{"speed"}));
    // Speed changes as well as lit, to tell adding from refreshing: after the second capture speed
    // must still be stored as 1, while lit, which had no record yet, is stored with its present
    // value.
    m_Tunables->speed = 5.0f;
    m_Tunables->lit = true;
    flags->FindFieldFlag(Str("lit"))->enabled = true;
    // The snapshot finds the record it already has for this component's type and returns that same
    // object, so the count stays at one.
    EXPECT_EQ(snapshot->CaptureComponent(m_Tunables, flags), captured);
    EXPECT_EQ(Texts(captured->FieldRecordNames()), (Names{"speed", "lit"}));
    EXPECT_EQ(captured->FindFieldRecord(Str("speed"))->storedFloat, 1.0f);
    EXPECT_TRUE(captured->FindFieldRecord(Str("lit"))->storedBool);
    EXPECT_EQ(snapshot->componentRecords->get_Count(), 1);
    // Without switches: a new empty record.
    Effects::ComponentValueRecord* empty = snapshot->CaptureComponent(m_Tunables, nullptr);
    EXPECT_EQ(empty->fieldRecords->get_Count(), 0);
    EXPECT_EQ(snapshot->componentRecords->get_Count(), 2);
    snapshot->RemoveComponentRecord(empty);
    EXPECT_EQ(snapshot->componentRecords->get_Count(), 1);
}

TEST_F(GradingBlending, BlendedSnapshotsKeepOnlyComponentsInBothAndUntypedFieldRecords)
{
    Effects::ComponentBlendFlags* flags = SwitchOnTunables();
    // The switch for this component is on, so its absence from the result comes from b having no
    // such record and not from a switch that is off.
    auto* other = ScriptNew<Effects::ComponentBlendFlags>(Str("GradingTests.OnlyInA"));
    other->enabled = true;
    m_Effect->blendFlags->componentFlags->Add(other);
    auto* untyped =
        ScriptNew<Effects::FieldBlendFlag>(FieldOf(ScriptTypeObjectOf<Tunables>(), "speed"));
    untyped->name = Str("untyped");
    untyped->enabled = true;
    flags->fieldFlags->Add(untyped);

    auto* a = ScriptNew<Effects::EffectSnapshot>(m_Effect);
    auto* b = ScriptNew<Effects::EffectSnapshot>(m_Effect);
    // The snapshots are put together by hand, because a capture from a live component would not
    // produce a field record without a type.
    for (Effects::EffectSnapshot* s : {a, b})
    {
        auto* record = ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.Tunables"));
        auto* speed = ScriptNew<Effects::FieldValueRecord>(Str("speed"), Str("System.Single"));
        // Blending 2 and 4 at weight 0.25 gives 2 + 0.25 * 2 = 2.5, the value checked below.
        speed->storedFloat = s == a ? 2.0f : 4.0f;
        record->fieldRecords->Add(speed);
        record->fieldRecords->Add(ScriptNew<Effects::FieldValueRecord>(Str("untyped"), nullptr));
        s->componentRecords->Add(record);
    }
    a->componentRecords->Add(ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.OnlyInA")));
    Effects::EffectSnapshot* blended =
        Effects::EffectSnapshot::BlendSnapshots(m_Effect->blendFlags, a, b, 0.25f);
    EXPECT_EQ(blended->ownerEffect, m_Effect);
    EXPECT_EQ(Texts(blended->ComponentRecordNames()), (Names{"GradingTests.Tunables"}));
    Effects::ComponentValueRecord* record =
        blended->FindComponentRecord(Str("GradingTests.Tunables"));
    EXPECT_EQ(Texts(record->FieldRecordNames()), (Names{"speed", "untyped"}));
    EXPECT_EQ(record->FindFieldRecord(Str("speed"))->storedFloat, 2.5f);
    // With no type there is no value to interpolate, yet the record is carried over by name with
    // its type still null.
    EXPECT_EQ(record->FindFieldRecord(Str("untyped"))->fieldTypeName, nullptr);
}

TEST_F(GradingBlending, SnapshotSetsFindTheFirstOfAnEffectAndFlagsMergeWithoutRemoving)
{
    auto* set = ScriptNew<Effects::EffectSnapshotSet>();
    // Adding does not look for an existing snapshot, so the same effect can be stored twice. A
    // search returns the earlier one, and StoredEffects lists the effect once for each snapshot.
    Effects::EffectSnapshot* first = set->AddEmptyForEffect(m_Effect);
    Effects::EffectSnapshot* second = set->AddEmptyForEffect(m_Effect);
    EXPECT_EQ(set->FindForEffect(m_Effect), first);
    EXPECT_EQ(set->FindForEffect(nullptr), nullptr);
    EXPECT_EQ(set->StoredEffects()->Length(), 2);
    set->RemoveSnapshot(first);
    EXPECT_EQ(set->FindForEffect(m_Effect), second);
    // Capturing for the effect fills the snapshot it has.
    SwitchOnTunables();
    m_Tunables->speed = 6.0f;
    set->CaptureForEffect(m_Effect);
    EXPECT_EQ(set->storedSnapshots->get_Count(), 1);
    EXPECT_EQ(second->FindComponentRecord(Str("GradingTests.Tunables"))
                  ->FindFieldRecord(Str("speed"))
                  ->storedFloat,
              6.0f);

    // Switches rebuilt from a volume's snapshot start on; merging a live
    // component adds its other fields switched off and turns nothing off.
    auto* volumeObject = ScriptNew<OrvixEngine::GameObject>(Str("Volume"));
    auto* volume = volumeObject->AddComponent<Effects::GradingVolume>();
    ASSERT_NE(volume, nullptr);
    auto* record = ScriptNew<Effects::ComponentValueRecord>(Str("GradingTests.Tunables"));
    // Only the presence of the record matters for the switches; its stored float is never set.
    // Speed is the one field the volume names.
    record->fieldRecords->Add(
        ScriptNew<Effects::FieldValueRecord>(Str("speed"), Str("System.Single")));
    volume->snapshots->AddEmptyForEffect(m_Effect)->componentRecords->Add(record);
    auto* effects = ScriptArrayNew<Effects::GradingEffectBase*>(1);
    effects->At(0) = m_Effect;
    auto* volumes = ScriptArrayNew<Effects::GradingVolumeBase*>(1);
    volumes->At(0) = volume;
    // All six field switches were on before this call and only speed is on after it: the rebuild
    // starts from the volumes' records and does not keep the effect's earlier switches. The flags
    // are looked up again afterwards for that reason.
    Effects::EffectBlendFlags::RebuildForEffects(effects, volumes);
    Effects::ComponentBlendFlags* flags =
        m_Effect->blendFlags->FindComponentFlags(Str("GradingTests.Tunables"));
    ASSERT_NE(flags, nullptr);
    EXPECT_TRUE(flags->enabled);
    EXPECT_EQ(Texts(flags->EnabledFieldNames()), (Names{"speed"}));
    EXPECT_EQ(Texts(m_Effect->blendFlags->EnabledComponentNames()),
              (Names{"GradingTests.Tunables"}));
    // The component is already listed, so its entry is extended in place: speed stays on, and the
    // other five blendable fields join it switched off.
    m_Effect->blendFlags->AddComponentFlags(m_Tunables);
    EXPECT_EQ(m_Effect->blendFlags->componentFlags->get_Count(), 1);
    EXPECT_EQ(flags->fieldFlags->get_Count(), 6);
    EXPECT_EQ(Texts(flags->EnabledFieldNames()), (Names{"speed"}));
    // The record names only speed, which is already there, so nothing is added twice.
    flags->MergeFromRecord(record);
    EXPECT_EQ(flags->fieldFlags->get_Count(), 6);
    // The test created this object itself, outside the fixture's helpers, so it also removes it.
    OrvixEngine::Object::DestroyImmediate(volumeObject);
}

TEST_F(GradingBlending, BlendableComponentsLeaveOutTheEnginesOwnAndTheGradingEffect)
{
    auto* four = AddEffect<FourFields>();
    ScriptArray<OrvixEngine::Component*>* listed =
        Effects::EffectSnapshot::ListBlendableComponents(m_Effect);
    std::vector<OrvixEngine::Component*> kept;
    for (std::int32_t i = 0; i < listed->Length(); ++i)
        kept.push_back(listed->At(i));
    // The comparison covers order as well as membership: the listing follows the order in which
    // the components were added.
    EXPECT_EQ(kept, (std::vector<OrvixEngine::Component*>{m_Tunables, four}));
    EXPECT_EQ(Effects::EffectSnapshot::ListBlendableComponents(nullptr)->Length(), 0);
}
