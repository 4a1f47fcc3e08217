// Kind C: which commands a remapper's list holds, what reaches the functor
// (IDs in field order, meta flags), and what the pass leaves in the managed
// fields with and without write-back. Every case runs once through the
// script's cache and once through a list built for the transfer.
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Mono/ScriptSerialization/Internal/PPtrRemapKind.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace SerializationTests;

namespace
{
// Answers from its table (else the same ID) and records every call.
class RecordingIDFunctor final : public GenerateIDFunctor
{
public:
    // The call is recorded before the lookup, so seen holds the IDs as they were sent, never the
    // answers. An ID without an entry comes back as it is, which is how 0 stays 0.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        const auto found = remap.find(instanceID);
        return found != remap.end() ? found->second : instanceID;
    }

    // From the ID sent to the ID answered; to be filled before the pass runs.
    std::map<std::int32_t, std::int32_t> remap;
    // One entry per call, in call order and with repeats, since the tests check the sequence as
    // well as the values.
    std::vector<std::pair<std::int32_t, std::uint32_t>> seen;
};

// Drops the flags but keeps order and repeats, so the result can be compared with a plain list of
// IDs.
std::vector<std::int32_t> SeenIDs(const RecordingIDFunctor& functor)
{
    std::vector<std::int32_t> ids;
    for (const auto& call : functor.seen)
        ids.push_back(call.first);
    return ids;
}

// A loaded object with its Prop wrapper; destroyed with the fixture.
class PPtrRemapTest : public EngineValueTest
{
protected:
    // Also runs when an ASSERT has ended a test early, so the objects of one test do not stay
    // around for the next.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }

    // Links the pair both ways: the wrapper learns the native object and its ID, and the native
    // object learns its wrapper. The tests compare managed pointers after a remap, so an ID has to
    // lead back to this very wrapper.
    Prop* NewRemapTarget()
    {
        // The ID is not chosen here but read back from the object, so tests take it from
        // m_InstanceID instead of writing a literal.
        Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                                 kMemBaseObject, kCreateObjectDefault);
        auto* wrapper = ScriptNew<Prop>();
        SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
        native->SetManagedWrapper(wrapper);
        m_Objects.push_back(native);
        return wrapper;
    }

    // Both ways the entry finds a list: the record's cache, a built list.
    template <class T>
    void Remap(T* script, GenerateIDFunctor& functor, bool writeBack, bool cached,
               TransferMetaFlags outerFlags = kMetaFlagNone)
    {
        // Made in both cases but handed over only when cached is true; a null cache makes the
        // entry build its own list.
        TestScriptCache record(ScriptClassOf<T>());
        PPtrRemapper remapper(kTransferNoFlags, functor, writeBack);
        // Stands in for an enclosing transfer, so it has to be pushed before the script's fields
        // are visited.
        if (outerFlags != kMetaFlagNone)
            remapper.PushMetaFlag(outerFlags);
        TransferScriptFields(remapper, script, ScriptClassOf<T>(), cached ? record.Get() : nullptr);
    }

    std::vector<Object*> m_Objects;
};

// Builds the list without running a transfer, so its commands can be dumped and compared as text.
ScriptSerializationCommandList BuildTestRemapList(ScriptingClassPtr klass)
{
    ScriptSerializationCommandList list;
    BuildPPtrRemapCommands({klass, klass, &TestCommonClasses(), 0, kTransferKindPPtrRemapper}, list,
                           false);
    return list;
}

TEST_F(PPtrRemapTest, ListsHoldReferencesStylesNestingWithReferencesAndCallbacksOnly)
{
    // A line with "subs 1" is followed by its one sub-command, here the m_Ref inside the nested
    // type. The callbacks frame the whole list, because one has to run before the first field and
    // the other after the last.
    EXPECT_EQ(std::vector<std::string>({"callback before OnBeforeSerialize",
                                        "reference m_Target type 18 meta 0x800",
                                        "array m_Targets type 18 meta 0x800",
                                        "array m_List type 18 meta 0x800",
                                        "nested m_Node RefNode subs 1",
                                        "reference m_Ref type 18 meta 0x800",
                                        "nested m_Pair RefPair subs 1",
                                        "reference m_Ref type 18 meta 0x800",
                                        "array m_Nodes of RefNode subs 1",
                                        "reference m_Ref type 18 meta 0x800",
                                        "array m_Pairs of RefPair subs 1",
                                        "reference m_Ref type 18 meta 0x800",
                                        "callback after OnAfterDeserialize"}),
              DumpCommands<PPtrRemapKind>(BuildTestRemapList(ScriptClassOf<RemapScript>())));
    // The class does have fields, among them a nested class, an array and a curve, but none that
    // leads to a reference, so only the callbacks remain.
    EXPECT_EQ(std::vector<std::string>(
                  {"callback before OnBeforeSerialize", "callback after OnAfterDeserialize"}),
              DumpCommands<PPtrRemapKind>(BuildTestRemapList(ScriptClassOf<NumbersOnly>())));
    // A style is a single command; its nine references appear only when the style itself is
    // transferred.
    EXPECT_EQ(std::vector<std::string>({"field m_Style type 18 meta 0x800"}),
              DumpCommands<PPtrRemapKind>(BuildTestRemapList(ScriptClassOf<StyleHolder>())));
}

// 10 -> 20 in the Part's words: the functor answers B for A.
TEST_F(PPtrRemapTest, FieldsAndElementsTakeTheAnswerOnlyWithWriteBack)
{
    Prop* a = NewRemapTarget();
    Prop* b = NewRemapTarget();
    const std::int32_t idA = a->m_InstanceID;
    // Four rounds, write-back on and off with either source of the list. Each makes a new script,
    // because a round with write-back changes the fields.
    for (bool writeBack : {true, false})
    {
        for (bool cached : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "write-back " << writeBack << " cached " << cached);
            auto* script = ScriptNew<RemapScript>();
            script->m_Target = a;
            // Element 1 stays null on purpose; it reaches the functor as ID 0 and has to be null
            // afterwards too.
            script->m_Targets = ScriptArrayNew<Prop*>(3);
            script->m_Targets->At(0) = a;
            script->m_Targets->At(2) = a;
            // Room for four but only one element added, so a single ID is expected from the list:
            // spare capacity is not visited.
            script->m_List = ScriptNew<List<Prop*>>(4);
            script->m_List->Add(a);
            script->m_Pair.m_Ref = a;
            // Element 1 is left null here as well, but as a nested class it gets filled, and its
            // empty m_Ref then sends a 0.
            script->m_Nodes = ScriptArrayNew<RefNode*>(2);
            script->m_Nodes->At(0) = ScriptNew<RefNode>();
            script->m_Nodes->At(0)->m_Ref = a;
            script->m_Pairs = ScriptArrayNew<RefPair>(1);
            script->m_Pairs->At(0).m_Ref = a;
            // The counters are static and would otherwise carry over from the round before.
            RemapScript::s_BeforeCalls = 0;
            RemapScript::s_AfterCalls = 0;

            RecordingIDFunctor functor;
            functor.remap[idA] = b->m_InstanceID;
            Remap(script, functor, writeBack, cached);

            Prop* expected = writeBack ? b : a;
            EXPECT_EQ(expected, script->m_Target);
            ASSERT_EQ(3, script->m_Targets->Length()) << "the array keeps its length";
            EXPECT_EQ(expected, script->m_Targets->At(0));
            EXPECT_EQ(nullptr, script->m_Targets->At(1)) << "and its null";
            EXPECT_EQ(expected, script->m_Targets->At(2));
            ASSERT_EQ(1, script->m_List->get_Count());
            EXPECT_EQ(expected, script->m_List->get_Item(0));
            ASSERT_NE(nullptr, script->m_Node) << "a null nested class is filled in any pass";
            EXPECT_EQ(nullptr, script->m_Node->m_Ref) << "a null reference stays null";
            EXPECT_EQ(expected, script->m_Pair.m_Ref);
            EXPECT_EQ(expected, script->m_Nodes->At(0)->m_Ref);
            EXPECT_NE(nullptr, script->m_Nodes->At(1)) << "a null class element is filled";
            EXPECT_EQ(expected, script->m_Pairs->At(0).m_Ref);

            // In field order: m_Target sends A; m_Targets A, 0, A; m_List A; the filled m_Node 0;
            // m_Pair A; m_Nodes A and 0; m_Pairs A. That makes ten calls, the same with and
            // without write-back, because the functor is asked either way.
            EXPECT_EQ(std::vector<std::int32_t>({idA, idA, 0, idA, idA, 0, idA, idA, 0, idA}),
                      SeenIDs(functor));
            for (const auto& call : functor.seen)
                EXPECT_EQ(0x800u, call.second);
            EXPECT_EQ(1, RemapScript::s_BeforeCalls);
            // The before callback runs in both kinds of pass, the after callback only when the
            // fields were written.
            EXPECT_EQ(writeBack ? 1 : 0, RemapScript::s_AfterCalls);
        }
    }
}

// The fault this pins: re-assigning a field from its ID in a pass that does
// not write back turned a reference whose object cannot be found at that
// moment (not loaded yet, or destroyed) into null, so a collecting pass lost
// it. A null array becomes an empty one only with write-back.
TEST_F(PPtrRemapTest, UnfoundReferencesAndNullArraysChangeOnlyWithWriteBack)
{
    for (bool writeBack : {true, false})
    {
        for (bool cached : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "write-back " << writeBack << " cached " << cached);
            auto* unfound = ScriptNew<Prop>();
            // An ID that none of the objects made in this test is meant to carry, so looking it up
            // finds nothing.
            unfound->m_InstanceID = 987654;
            auto* script = ScriptNew<RemapScript>();
            // m_Targets is not set, which leaves the null array for the checks at the end.
            script->m_Target = unfound;
            script->m_List = ScriptNew<List<Prop*>>(2);
            script->m_List->Add(unfound);
            script->m_Nodes = ScriptArrayNew<RefNode*>(1);
            script->m_Nodes->At(0) = ScriptNew<RefNode>();
            script->m_Nodes->At(0)->m_Ref = unfound;
            // The table stays empty, so each ID is answered with itself. A reference that turns
            // null therefore does so because write-back looks its object up again, not because the
            // ID changed.
            RecordingIDFunctor functor;
            Remap(script, functor, writeBack, cached);

            EXPECT_EQ(writeBack ? nullptr : unfound, script->m_Target);
            // The ID comes from the wrapper, so it reaches the functor even though no object can
            // be found for it.
            EXPECT_EQ(987654, functor.seen.at(0).first);
            EXPECT_EQ(writeBack ? nullptr : unfound, script->m_Nodes->At(0)->m_Ref);
            // The list keeps its element count; with write-back the element turns null but is not
            // removed.
            ASSERT_EQ(1, script->m_List->get_Count());
            EXPECT_EQ(writeBack ? nullptr : unfound, script->m_List->get_Item(0));
            if (writeBack)
            {
                ASSERT_NE(nullptr, script->m_Targets);
                EXPECT_EQ(0, script->m_Targets->Length());
            }
            else
            {
                EXPECT_EQ(nullptr, script->m_Targets);
            }
        }
    }
}

// Eight state backgrounds in state order, then the font, under the field's
// flags and those of the enclosing transfer; the style is told after every
// pass.
TEST_F(PPtrRemapTest, StylesSendTheEightBackgroundsThenTheFont)
{
    Prop* a = NewRemapTarget();
    Prop* b = NewRemapTarget();
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack);
        auto* holder = ScriptNew<StyleHolder>();
        holder->m_Style = ScriptNew<CountingStyle>();
        // The references sit in the native style behind the managed object, so the test sets and
        // reads them there.
        auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(holder->m_Style));
        style->m_Normal.m_Background.instanceID = a->m_InstanceID;
        // 7 has no entry in the table, so it passes through unchanged and marks the last of the
        // eight backgrounds in the expected sequence.
        style->m_OnFocused.m_Background.instanceID = 7;
        style->m_Font.instanceID = b->m_InstanceID;
        CountingStyle::s_Calls = 0;

        RecordingIDFunctor functor;
        functor.remap[a->m_InstanceID] = b->m_InstanceID;
        // The only call that passes outer flags; they have to show up in the flags of all nine
        // references.
        Remap(holder, functor, writeBack, true, kMetaFlagStrongReference);

        EXPECT_EQ(std::vector<std::int32_t>(
                      {a->m_InstanceID, 0, 0, 0, 0, 0, 0, 7, b->m_InstanceID}),
                  SeenIDs(functor));
        // The field's own 0x800 combined with 0x40 from the enclosing transfer gives 0x840.
        for (const auto& call : functor.seen)
            EXPECT_EQ(0x840u, call.second);
        // Fetched again after the pass, so the check does not depend on the style still being the
        // same native object.
        style = static_cast<GUIStyle*>(GetWrappedEngineValue(holder->m_Style));
        EXPECT_EQ(writeBack ? b->m_InstanceID : a->m_InstanceID,
                  style->m_Normal.m_Background.instanceID);
        // Told once even without write-back, unlike the script's after callback.
        EXPECT_EQ(1, CountingStyle::s_Calls);

        // The same for an array of styles, this time with a list built for the transfer and no
        // outer flags.
        auto* array = ScriptNew<StyleArray>();
        array->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
        array->m_Styles->At(0) = ScriptNew<CountingStyle>();
        array->m_Styles->At(1) = ScriptNew<CountingStyle>();
        static_cast<GUIStyle*>(GetWrappedEngineValue(array->m_Styles->At(1)))->m_Font.instanceID =
            a->m_InstanceID;
        CountingStyle::s_Calls = 0;
        RecordingIDFunctor elements;
        elements.remap[a->m_InstanceID] = b->m_InstanceID;
        Remap(array, elements, writeBack, false);
        // Two styles with nine references each. The last call is the second style's font, recorded
        // with A's ID because recording comes before the answer.
        EXPECT_EQ(18u, elements.seen.size());
        EXPECT_EQ(a->m_InstanceID, elements.seen.back().first);
        // Once per element, not once per array.
        EXPECT_EQ(2, CountingStyle::s_Calls);
        EXPECT_EQ(writeBack ? b->m_InstanceID : a->m_InstanceID,
                  static_cast<GUIStyle*>(GetWrappedEngineValue(array->m_Styles->At(1)))
                      ->m_Font.instanceID);
    }
}

TEST_F(PPtrRemapTest, ANumbersOnlyClassRunsOnlyItsCallbacksAndInstantiatesNothing)
{
    for (bool cached : {true, false})
    {
        NumbersOnly::s_BeforeCalls = 0;
        NumbersOnly::s_AfterCalls = 0;
        auto* script = ScriptNew<NumbersOnly>();
        script->m_A = 3;
        RecordingIDFunctor functor;
        // Both passes share one script and one functor, so the counts below are sums: two before
        // calls, but one after call, from the pass with write-back.
        Remap(script, functor, false, cached);
        Remap(script, functor, true, cached);
        EXPECT_TRUE(functor.seen.empty());
        EXPECT_EQ(2, NumbersOnly::s_BeforeCalls);
        EXPECT_EQ(1, NumbersOnly::s_AfterCalls);
        // Compare m_Node in RemapScript, which is filled in either pass because its class holds a
        // reference. Here no command exists for the field, so nothing creates the object.
        EXPECT_EQ(nullptr, script->m_Inner) << "a class without references is not visited";
        // Stays null even after the pass with write-back, which would turn a null array of
        // references into an empty one.
        EXPECT_EQ(nullptr, script->m_Inners);
        EXPECT_EQ(nullptr, script->m_Curve);
        EXPECT_EQ(3, script->m_A);
    }
}
} // namespace
