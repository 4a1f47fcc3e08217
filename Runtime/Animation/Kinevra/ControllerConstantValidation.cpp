// The one pass over a freshly read controller constant that checks every
// stored index against what it indexes, so the evaluation can use them
// unchecked. Run by the controller after each read, on the loading thread.
#include "Runtime/Animation/Kinevra/ControllerConstant.h"

#include "Runtime/Base/Strings/StringFormat.h"

namespace
{
// Walks the constant from the top down, one method per kind of record, and stops at the first
// fault. Each method returns true when its part holds, and false once Fail has stored a message,
// so callers only pass the false upwards. The m, s and n arguments that travel along are used for
// the messages.
class ConstantValidator
{
public:
    ConstantValidator(std::uint32_t clipCount, std::string& error)
        : m_ClipCount(clipCount), m_Error(error)
    {
    }

    // Runs in an order that later steps lean on: parameters first, then every state machine, then
    // the layers, which look machines up by index and dereference them.
    bool Controller(const ControllerConstant& constant)
    {
        const ValueArrayConstant* values = constant.m_Values.Get();
        const ValueArray* defaults = constant.m_DefaultValues.Get();
        // Parameters takes both by reference, so their presence has to be settled before the call.
        if (values == nullptr || defaults == nullptr)
            return Fail("the constant lacks its parameters or their default values");
        if (!Parameters(*values, *defaults))
            return false;
        // Must stay ahead of the layer loop, which relies on no machine pointer being null.
        for (std::uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
        {
            const StateMachineConstant* machine = constant.m_StateMachineArray[m].Get();
            if (machine == nullptr)
                return Fail(FormatString("state machine %u is missing", m));
            if (!StateMachine(*machine, m))
                return false;
        }
        for (std::uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            const LayerConstant* layer = constant.m_LayerArray[l].Get();
            if (layer == nullptr || layer->m_SkeletonMask.IsNull())
                return Fail(FormatString("layer %u is missing or has no skeleton mask", l));
            // The index has to be proven in range before it is used for the lookup below. With 2
            // machines, 0 and 1 pass and 2 fails.
            if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
                return Fail(FormatString("layer %u plays state machine %u of %u", l,
                                         layer->m_StateMachineIndex, constant.m_StateMachineCount));
            // Dereferenced without a null test because the loop above has already refused a
            // constant with a missing machine.
            const StateMachineConstant& machine =
                *constant.m_StateMachineArray[layer->m_StateMachineIndex];
            // Together with the test in State that each state has at least m_MotionSetCount tree
            // indices, this keeps a layer's motion set inside the index array of every state of
            // its machine.
            if (layer->m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
                return Fail(FormatString("layer %u plays motion set %u of %u", l,
                                         layer->m_StateMachineMotionSetIndex,
                                         machine.m_MotionSetCount));
        }
        return true;
    }

private:
    // Returns false in every case, so that a check can store its message and leave in a single
    // return statement.
    bool Fail(const std::string& message)
    {
        m_Error = message;
        return false;
    }

    // Gives the length of the default value array that a parameter of this type lives in. Bools
    // and triggers share one array. hasSlot tells a type that has no array here apart from one
    // whose array is empty, since both give 0.
    static std::uint32_t SlotCount(const ValueArray& values, std::uint32_t type, bool& hasSlot)
    {
        hasSlot = true;
        switch (type)
        {
        case kValueKindFloat:
            return values.m_FloatCount;
        case kValueKindInt:
            return values.m_IntCount;
        case kValueKindBool:
        case kValueKindTrigger:
            return values.m_BoolCount;
        case kValueKindPosition:
            return values.m_PositionCount;
        case kValueKindQuaternion:
            return values.m_QuaternionCount;
        case kValueKindScale:
            return values.m_ScaleCount;
        default:
            hasSlot = false;
            return 0;
        }
    }

    // Checks that each parameter's index falls inside the default values of its own type. A float
    // parameter with index 3 needs at least 4 floats, and with no floats stored even index 0
    // fails. A type that SlotCount doesn't list passes, as there is no array to compare it with.
    bool Parameters(const ValueArrayConstant& values, const ValueArray& defaults)
    {
        for (std::uint32_t i = 0; i < values.m_Count; ++i)
        {
            const ValueConstant& value = values.m_ValueArray[i];
            bool hasSlot = false;
            const std::uint32_t slots = SlotCount(defaults, value.m_Type, hasSlot);
            if (hasSlot && value.m_Index >= slots)
                return Fail(FormatString("parameter %u of type %u takes slot %u of %u", i,
                                         value.m_Type, value.m_Index, slots));
        }
        return true;
    }

    // kControllerNoIndex, a state below kSelectorStateBase or a selector from it.
    bool Destination(std::uint32_t destination, const StateMachineConstant& machine,
                     std::uint32_t m)
    {
        // Has to come before the range test, which would take this value for a huge selector index
        // and refuse it.
        if (destination == kControllerNoIndex)
            return true;
        // The base is subtracted only in the branch where the destination has reached it, so the
        // unsigned difference can't wrap. For example, 12 needs at least 13 states, while 30002
        // means selector 2 and needs at least 3 selectors.
        if (destination < kSelectorStateBase
                ? destination < machine.m_StateConstantCount
                : destination - kSelectorStateBase < machine.m_SelectorStateConstantCount)
            return true;
        return Fail(FormatString(
            "state machine %u has a transition to %u (%u states, %u selectors)", m, destination,
            machine.m_StateConstantCount, machine.m_SelectorStateConstantCount));
    }

    // Shared by ordinary transitions and selector branches. A count of 0 passes without touching
    // the array, which is null in that case.
    bool Conditions(std::uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions)
    {
        for (std::uint32_t c = 0; c < count; ++c)
        {
            if (conditions[c].IsNull())
                return Fail("a condition is missing");
        }
        return true;
    }

    // Serves both the transitions of a single state and the any-state transitions of a machine,
    // since destinations in both are resolved against the same machine.
    bool Transitions(std::uint32_t count,
                     const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions,
                     const StateMachineConstant& machine, std::uint32_t m)
    {
        for (std::uint32_t t = 0; t < count; ++t)
        {
            const TransitionConstant* transition = transitions[t].Get();
            if (transition == nullptr)
                return Fail(FormatString("state machine %u: a transition is missing", m));
            // The conditions are checked first, and a failure there skips the destination test, so
            // the message stored is that of the first fault found.
            if (!Conditions(transition->m_ConditionConstantCount,
                            transition->m_ConditionConstantArray) ||
                !Destination(transition->m_DestinationState, machine, m))
                return false;
        }
        return true;
    }

    // Checks the default state, then the any-state transitions, the selectors and the states.
    // Destinations are compared with the machine's counts alone, so a transition may point to a
    // state or selector that this walk has not reached yet.
    bool StateMachine(const StateMachineConstant& machine, std::uint32_t m)
    {
        // An empty machine keeps its default 0: it has nothing to start in.
        if (machine.m_DefaultState >= machine.m_StateConstantCount &&
            !(machine.m_StateConstantCount == 0 && machine.m_DefaultState == 0))
            return Fail(FormatString("state machine %u starts in state %u of %u", m,
                                     machine.m_DefaultState, machine.m_StateConstantCount));
        if (!Transitions(machine.m_AnyStateTransitionConstantCount,
                         machine.m_AnyStateTransitionConstantArray, machine, m))
            return false;
        for (std::uint32_t s = 0; s < machine.m_SelectorStateConstantCount; ++s)
        {
            const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[s].Get();
            if (selector == nullptr)
                return Fail(FormatString("state machine %u: selector %u is missing", m, s));
            for (std::uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
            {
                const SelectorTransitionConstant* branch =
                    selector->m_TransitionConstantArray[t].Get();
                if (branch == nullptr)
                    return Fail(FormatString("state machine %u: a selector branch is missing", m));
                // Branches follow the same destination rule as transitions, so a selector may lead
                // to a state, to another selector or to no destination.
                if (!Conditions(branch->m_ConditionConstantCount,
                                branch->m_ConditionConstantArray) ||
                    !Destination(branch->m_Destination, machine, m))
                    return false;
            }
        }
        for (std::uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant* state = machine.m_StateConstantArray[s].Get();
            if (state == nullptr)
                return Fail(FormatString("state machine %u: state %u is missing", m, s));
            if (!State(*state, machine, m, s))
                return false;
        }
        return true;
    }

    bool State(const StateConstant& state, const StateMachineConstant& machine, std::uint32_t m,
               std::uint32_t s)
    {
        if (!Transitions(state.m_TransitionConstantCount, state.m_TransitionConstantArray, machine,
                         m))
            return false;
        // The index array is looked up by motion set, so it needs at least one entry per set.
        // Longer arrays are accepted, and their extra entries go through the loop below as well.
        if (state.m_BlendTreeConstantIndexCount < machine.m_MotionSetCount)
            return Fail(FormatString("state %u of state machine %u has %u of %u motion sets", s, m,
                                     state.m_BlendTreeConstantIndexCount,
                                     machine.m_MotionSetCount));
        for (std::uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
        {
            const std::int32_t tree = state.m_BlendTreeConstantIndexArray[i];
            // The sign is tested before the cast, so -1 passes, other negative values fail, and
            // only values from 0 up are compared as unsigned. With 2 trees, 0 and 1 are valid and
            // 2 is not.
            if (tree != -1 &&
                (tree < 0 || static_cast<std::uint32_t>(tree) >= state.m_BlendTreeConstantCount))
                return Fail(FormatString("state %u of state machine %u plays blend tree %d of %u",
                                         s, m, tree, state.m_BlendTreeConstantCount));
        }
        for (std::uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
        {
            const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
            // Two failures meet here. BlendTree has already stored its own message when it returns
            // false, whereas a null tree has stored none. An empty m_Error therefore means the
            // tree is missing, and a more precise message from BlendTree is not overwritten. This
            // depends on the error being cleared before the walk starts.
            if (tree == nullptr || !BlendTree(*tree))
                return m_Error.empty()
                           ? Fail(FormatString(
                                 "state %u of state machine %u: a blend tree is missing", s, m))
                           : false;
        }
        return true;
    }

    bool BlendTree(const BlendTreeConstant& tree)
    {
        for (std::uint32_t n = 0; n < tree.m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
            // All three blend records are required whatever the blend type, because BlendData
            // dereferences them without a test of its own.
            if (node == nullptr || node->m_Blend1dData.IsNull() || node->m_Blend2dData.IsNull() ||
                node->m_BlendDirectData.IsNull())
                return Fail(FormatString("blend tree node %u is missing or incomplete", n));
            for (std::uint32_t c = 0; c < node->m_ChildCount; ++c)
            {
                // Children are indices into the same tree's node array, so the bound is the tree's
                // node count and not the node's child count.
                if (node->m_ChildIndices[c] >= tree.m_NodeCount)
                    return Fail(FormatString("blend tree node %u has child %u of %u nodes", n,
                                             node->m_ChildIndices[c], tree.m_NodeCount));
            }
            // With a clip count of 0, only kControllerNoIndex passes.
            if (node->m_ClipID != kControllerNoIndex && node->m_ClipID >= m_ClipCount)
                return Fail(FormatString("blend tree node %u plays clip %u of %u", n,
                                         node->m_ClipID, m_ClipCount));
            if (!BlendData(*node, n))
                return false;
        }
        return true;
    }

    // The arrays the node's blend type reads are indexed by child (the pair
    // arrays by child pair, n j + i); the others may stay empty. Blend types
    // past direct read nothing.
    bool BlendData(const BlendTreeNodeConstant& node, std::uint32_t n)
    {
        constexpr unsigned kOneD = 1u << 0, kSimple = 1u << 1, kFreeform = 1u << 2,
                           kCartesian = 1u << 3, kDirect = 1u << 4;
        // Leaves before the shift below, which is defined only for amounts smaller than the width
        // of the type.
        if (node.m_BlendType > 4)
            return true;
        // Turns the type number into a single bit to match against the masks in the table: type 2
        // becomes 1 << 2, which is kFreeform.
        const unsigned type = 1u << node.m_BlendType;
        // Held in 64 bits so that the square below can't wrap. In 32 bits, 65536 children would
        // give 65536 * 65536 = 0, and an empty pair array would be accepted.
        const std::uint64_t children = node.m_ChildCount;
        const Blend2dDataConstant& blend2d = *node.m_Blend2dData;
        // One row per array: its name for the message, the blend types that read it, the stored
        // count and the count required. A freeform node with 3 children needs 3 positions, 3
        // magnitudes, 9 pair vectors, 9 pair magnitudes and 3 neighbour lists; a simple one needs
        // just the 3 positions.
        const struct
        {
            const char* what;
            unsigned types;
            std::uint32_t count;
            std::uint64_t wanted;
        } arrays[] = {
            {"thresholds", kOneD, node.m_Blend1dData->m_ChildCount, children},
            {"positions", kSimple | kFreeform | kCartesian, blend2d.m_ChildCount, children},
            {"magnitudes", kFreeform, blend2d.m_ChildMagnitudeCount, children},
            {"pair vectors", kFreeform | kCartesian, blend2d.m_ChildPairVectorCount,
             children * children},
            {"pair magnitudes", kFreeform | kCartesian, blend2d.m_ChildPairAvgMagInvCount,
             children * children},
            {"neighbour lists", kFreeform | kCartesian, blend2d.m_ChildNeighborListCount, children},
            {"blend parameters", kDirect, node.m_BlendDirectData->m_ChildCount, children},
        };
        for (const auto& array : arrays)
        {
            // The counts must be equal, so an array that is too long fails just like one that is
            // too short. Rows for other blend types are skipped, whatever they hold.
            if ((array.types & type) != 0 && array.count != array.wanted)
                return Fail(FormatString("blend tree node %u of blend type %u has %u %s for %u "
                                         "children (%llu wanted)",
                                         n, node.m_BlendType, array.count, array.what,
                                         node.m_ChildCount,
                                         static_cast<unsigned long long>(array.wanted)));
        }
        // Only freeform and cartesian nodes have their neighbour lists checked; for the other
        // types the contents are left unexamined.
        if ((type & (kFreeform | kCartesian)) == 0)
            return true;
        // The table has already matched this count to the number of children, so c is also the
        // child's index.
        for (std::uint32_t c = 0; c < blend2d.m_ChildNeighborListCount; ++c)
        {
            const MotionNeighborList& list = blend2d.m_ChildNeighborListArray[c];
            for (std::uint32_t i = 0; i < list.m_Count; ++i)
            {
                // A neighbour is itself a child index: with 3 children, 0 to 2 are allowed.
                if (list.m_NeighborArray[i] >= node.m_ChildCount)
                    return Fail(FormatString("blend tree node %u: child %u has neighbour %u of "
                                             "%u children",
                                             n, c, list.m_NeighborArray[i], node.m_ChildCount));
            }
        }
        return true;
    }

    std::uint32_t m_ClipCount;
    // Refers to the caller's string, which must outlive the validator.
    std::string& m_Error;
};
} // namespace

bool ValidateControllerConstant(const ControllerConstant& constant, std::uint32_t clipCount,
                                std::string& error)
{
    // Needed for more than tidiness: State reads an empty error as "no message stored yet", so
    // text left from an earlier call would hide the message for a missing blend tree. It also
    // leaves the string empty on success.
    error.clear();
    ConstantValidator validator(clipCount, error);
    return validator.Controller(constant);
}
