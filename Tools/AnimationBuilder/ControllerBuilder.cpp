/*
 * Turns a ControllerDescription into a tree of records in the caller's allocator, linked through
 * OffsetPtr fields and counted arrays. BuildControllerConstant wraps the allocator in a counter
 * and runs Builder::Controller, which lays out parameters, then state machines, then layers. Names
 * hashed on the way land in the names map. The error string doubles as the status: it is cleared
 * at the start, the first reason stays, and several steps test whether it is still empty.
 * References between parts are checked against the description, so a transition may name a state
 * that has no record yet.
 */
#include "Tools/AnimationBuilder/ControllerBuilder.h"

#include "Runtime/Animation/Kinevra/BlobTransfer.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <cmath>
#include <new>

namespace
{
// Forwards to the target and sums what each allocation could take at worst
// (size plus alignment slack): a reservation of that sum holds every record
// in one block, in whatever order a reader allocates them.
class ReservationCounter final : public kinevra::memory::Allocator
{
public:
    explicit ReservationCounter(kinevra::memory::Allocator& target) : m_Target(target) {}
    void* Allocate(std::uint64_t size, std::uint64_t alignment) override
    {
        // A block may need up to alignment - 1 bytes of padding in front of it: 40 bytes at
        // alignment 8 count as 47.
        m_Bytes += size + alignment - 1;
        return m_Target.Allocate(size, alignment);
    }
    // The sum stays as it is, so it covers what was asked for over the whole build, not what is
    // still held.
    void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
    std::uint64_t GetBytes() const { return m_Bytes; }

private:
    kinevra::memory::Allocator& m_Target;
    std::uint64_t m_Bytes = 0;
};

// Works top down: a record is allocated and linked to its parent before its own fields are filled.
// Failure travels up as false or null through the nested Record calls, with the reason in m_Error.
class Builder
{
public:
    // Keeps references to the three, which must outlive the builder. The error text has to be
    // empty at this point, since Node and Controller take any text in it as a failure.
    Builder(kinevra::memory::Allocator& allocator, std::map<std::uint32_t, std::string>& names,
            std::string& error)
        : m_Allocator(allocator), m_Names(names), m_Error(error)
    {
    }

    ControllerConstant* Controller(const ControllerDescription& description)
    {
        // Set before the state machines are built, because Clip checks clip indices against it.
        m_ClipCount = description.clipCount;
        ControllerConstant* constant = New<ControllerConstant>();
        if (constant == nullptr)
            return nullptr;
        if (!Parameters(description.parameters, *constant))
            return nullptr;
        // Built arrays keep the order of the description, so the same index is valid in both. The
        // layers below rely on that for their state machine index.
        auto* machines = Array(constant->m_StateMachineCount, constant->m_StateMachineArray,
                               description.stateMachines.size());
        for (std::size_t m = 0; m < description.stateMachines.size(); ++m)
        {
            if (!Record(machines[m], [&](StateMachineConstant& machine)
                        { return StateMachine(description.stateMachines[m], machine); }))
                return nullptr;
        }
        auto* layers =
            Array(constant->m_LayerCount, constant->m_LayerArray, description.layers.size());
        for (std::size_t l = 0; l < description.layers.size(); ++l)
        {
            const LayerDescription& source = description.layers[l];
            // The index is stored as given, so this check keeps a layer from pointing past the
            // machine array: with 2 machines, 0 and 1 pass and 2 fails.
            if (source.stateMachine >= description.stateMachines.size())
                return Fail("layer \"" + source.name +
                            "\" plays a state machine that is not there");
            if (!Record(layers[l],
                        [&](LayerConstant& layer)
                        {
                            // Called for its effect on the string table; the ID itself is not
                            // stored in the layer.
                            Hash(source.name);
                            layer.m_StateMachineIndex = source.stateMachine;
                            layer.m_StateMachineMotionSetIndex = source.motionSet;
                            layer.m_BodyMask = source.bodyMask;
                            layer.m_Binding = source.binding;
                            layer.m_LayerBlendingMode = source.blendingMode;
                            layer.m_DefaultWeight = source.defaultWeight;
                            layer.m_IKPass = source.ikPass;
                            layer.m_SyncedLayerAffectsTiming = source.syncedLayerAffectsTiming;
                            // Made even when the layer lists no mask elements, so a finished layer
                            // has its mask record in place.
                            SkeletonMask* mask = New<SkeletonMask>();
                            if (mask == nullptr)
                                return false;
                            layer.m_SkeletonMask.Set(mask);
                            auto* elements =
                                Array(mask->m_Count, mask->m_Data, source.skeletonMask.size());
                            for (std::size_t e = 0; e < source.skeletonMask.size(); ++e)
                                elements[e] = source.skeletonMask[e];
                            return true;
                        }))
                return nullptr;
        }
        // A constant goes out together with an empty error text, or not at all.
        return m_Error.empty() ? constant : nullptr;
    }

private:
    // Allocates one record and value-initialises it, so fields of a plain struct that no later
    // step writes hold zero or their default initialisers. On null the reason is already recorded,
    // and callers just return.
    template <class T> T* New()
    {
        void* memory = m_Allocator.Allocate(sizeof(T), GetBlobRecordAlignment<T>());
        if (memory == nullptr)
            return Fail("out of memory");
        // The global placement form is used even if T declares an operator new of its own.
        return ::new (memory) T();
    }

    // Writes the pointer and its count together. A null from AllocateBlobArray gives a count of 0,
    // so a count above 0 goes with a pointer that is set.
    template <class T> T* Array(std::uint32_t& count, OffsetPtr<T>& data, std::size_t size)
    {
        T* elements = AllocateBlobArray<T>(m_Allocator, size, alignof(T));
        data.Set(elements);
        count = elements != nullptr ? static_cast<std::uint32_t>(size) : 0;
        return elements;
    }

    // A new record behind the OffsetPtr, filled by fill.
    template <class T, class Fill> bool Record(OffsetPtr<T>& pointer, Fill&& fill)
    {
        T* record = New<T>();
        if (record == nullptr)
            return false;
        // Linked before it is filled, so a failing fill leaves a partly filled record behind the
        // pointer. Callers must pass the false result on, so that Controller returns null instead
        // of that tree.
        pointer.Set(record);
        return fill(*record);
    }

    // False or null, whichever the failing function returns.
    struct Failure
    {
        // Lets one Fail call end a bool function and a pointer function alike. The lambdas given
        // to Record return plain bool, because a lambda whose return type is deduced cannot mix
        // Failure and bool.
        operator bool() const { return false; }
        template <class T> operator T*() const { return nullptr; }
    };
    Failure Fail(const std::string& reason)
    {
        // The first reason lies closest to the cause, so later ones do not replace it.
        if (m_Error.empty())
            m_Error = reason;
        return Failure();
    }

    // The ID of a name, kept in the string table; 0 for no name.
    std::uint32_t Hash(const std::string& name)
    {
        // Optional names such as a tag can be passed without a test, and they add no entry to the
        // table.
        if (name.empty())
            return 0;
        const std::uint32_t id = GetNameID(name);
        // An existing entry is left alone: a name used twice is stored once, and if two names
        // shared an ID, the first would stay.
        m_Names.emplace(id, name);
        return id;
    }

    // Gives each parameter a slot in the array of its kind, in two passes: the first hands out
    // slots and counts, the second writes the defaults once the array sizes are known. For float,
    // bool, int, trigger, float the slots are 0, 0, 0, 1, 1, with 2 floats, 1 int and 2 bools.
    bool Parameters(const std::vector<ParameterDescription>& parameters,
                    ControllerConstant& constant)
    {
        ValueArrayConstant* values = New<ValueArrayConstant>();
        ValueArray* defaults = New<ValueArray>();
        if (values == nullptr || defaults == nullptr)
            return false;
        constant.m_Values.Set(values);
        constant.m_DefaultValues.Set(defaults);
        ValueConstant* records = Array(values->m_Count, values->m_ValueArray, parameters.size());
        std::uint32_t bools = 0;
        std::uint32_t ints = 0;
        std::uint32_t floats = 0;
        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            const ParameterDescription& parameter = parameters[i];
            ValueConstant& record = records[i];
            record.m_ID = Hash(parameter.name);
            record.m_Type = parameter.type;
            // Bools and triggers draw from one counter, because a trigger's default also lives in
            // m_BoolValues.
            if (parameter.type == kValueKindFloat)
                record.m_Index = floats++;
            else if (parameter.type == kValueKindInt)
                record.m_Index = ints++;
            else if (parameter.type == kValueKindBool || parameter.type == kValueKindTrigger)
                record.m_Index = bools++;
            else
                return Fail("parameter \"" + parameter.name +
                            "\" is not a float, int, bool or trigger");
        }
        bool* boolValues = Array(defaults->m_BoolCount, defaults->m_BoolValues, bools);
        std::int32_t* intValues = Array(defaults->m_IntCount, defaults->m_IntValues, ints);
        float* floatValues = Array(defaults->m_FloatCount, defaults->m_FloatValues, floats);
        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            const ParameterDescription& parameter = parameters[i];
            const std::uint32_t index = records[i].m_Index;
            // The first pass returned on unknown kinds, so the else branch is left with bool and
            // trigger.
            if (parameter.type == kValueKindFloat)
                floatValues[index] = parameter.defaultFloat;
            else if (parameter.type == kValueKindInt)
                intValues[index] = parameter.defaultInt;
            else
                boolValues[index] = parameter.defaultBool;
        }
        return true;
    }

    // The position in the description, which is also the position in m_StateConstantArray. The
    // first match wins when two states share a name; kControllerNoIndex means there is no match.
    std::uint32_t StateIndex(const StateMachineDescription& machine, const std::string& name) const
    {
        for (std::size_t s = 0; s < machine.states.size(); ++s)
        {
            if (machine.states[s].name == name)
                return static_cast<std::uint32_t>(s);
        }
        return kControllerNoIndex;
    }

    // A state by name, else a selector, else none; false for an unknown name.
    bool Destination(const StateMachineDescription& machine, const std::string& name,
                     std::int32_t selector, std::uint32_t& destination)
    {
        if (!name.empty())
        {
            destination = StateIndex(machine, name);
            if (destination == kControllerNoIndex)
                return Fail("no state \"" + name + "\" in \"" + machine.name + "\"");
            return true;
        }
        if (selector >= 0)
        {
            // The selector is at least 0 here, so the cast keeps its value. With 2 selectors, 0
            // and 1 pass and 2 fails.
            if (static_cast<std::size_t>(selector) >= machine.selectors.size())
                return Fail("no selector " + std::to_string(selector) + " in \"" + machine.name +
                            "\"");
            // States and selectors share one field, with selectors moved up by a base: state 2 is
            // stored as 2, selector 2 as kSelectorStateBase + 2.
            destination = kSelectorStateBase + static_cast<std::uint32_t>(selector);
            return true;
        }
        // Having no target is a valid choice, so this succeeds, while the same value coming from
        // StateIndex above is an error.
        destination = kControllerNoIndex;
        return true;
    }

    // Serves transitions and selector branches. An empty source skips the loop and succeeds.
    bool Conditions(const std::vector<ConditionDescription>& source, std::uint32_t& count,
                    OffsetPtr<OffsetPtr<ConditionConstant>>& array)
    {
        auto* conditions = Array(count, array, source.size());
        for (std::size_t c = 0; c < source.size(); ++c)
        {
            if (!Record(conditions[c],
                        [&](ConditionConstant& condition)
                        {
                            condition.m_ConditionMode = source[c].mode;
                            // Becomes 0 when the condition names no parameter.
                            condition.m_EventID = Hash(source[c].parameter);
                            condition.m_EventThreshold = source[c].threshold;
                            condition.m_ExitTime = source[c].exitTime;
                            return true;
                        }))
                return false;
        }
        return true;
    }

    // Serves a state's own transitions and the any-state list of a machine. The machine is needed
    // to look up destinations and to form full path names.
    bool Transitions(const StateMachineDescription& machine,
                     const std::vector<TransitionDescription>& source, std::uint32_t& count,
                     OffsetPtr<OffsetPtr<TransitionConstant>>& array)
    {
        auto* transitions = Array(count, array, source.size());
        for (std::size_t t = 0; t < source.size(); ++t)
        {
            const TransitionDescription& from = source[t];
            if (!Record(transitions[t],
                        [&](TransitionConstant& transition)
                        {
                            // Resolved first, so a bad destination ends the transition before its
                            // condition records are made.
                            if (!Destination(machine, from.destination, from.selector,
                                             transition.m_DestinationState))
                                return false;
                            transition.m_ID = Hash(from.name);
                            // The test keeps a nameless transition at 0. The joined text would be
                            // "Base." for a machine named Base, which is not empty, so Hash would
                            // give it an ID.
                            transition.m_FullPathID =
                                from.name.empty() ? 0 : Hash(machine.name + "." + from.name);
                            transition.m_TransitionDuration = from.duration;
                            transition.m_TransitionOffset = from.offset;
                            transition.m_ExitTime = from.exitTime;
                            transition.m_HasExitTime = from.hasExitTime;
                            transition.m_HasFixedDuration = from.hasFixedDuration;
                            transition.m_InterruptionSource = from.interruptionSource;
                            transition.m_OrderedInterruption = from.orderedInterruption;
                            transition.m_CanTransitionToSelf = from.canTransitionToSelf;
                            return Conditions(from.conditions, transition.m_ConditionConstantCount,
                                              transition.m_ConditionConstantArray);
                        }))
                return false;
        }
        return true;
    }

    // A negative index means no clip and is valid. With m_ClipCount at 3, indices 0 to 2 pass and
    // 3 fails.
    bool Clip(std::int32_t clip, std::uint32_t& clipID)
    {
        if (clip < 0)
        {
            clipID = kControllerNoIndex;
            return true;
        }
        // Must follow the negative test, since -1 as an unsigned number would be 4294967295 and
        // fail as an unknown clip.
        if (static_cast<std::uint32_t>(clip) >= m_ClipCount)
            return Fail("clip " + std::to_string(clip) + " is not in the clip list");
        clipID = static_cast<std::uint32_t>(clip);
        return true;
    }

    // Every node has its three blend data records, the unused ones empty.
    BlendTreeNodeConstant* Node(OffsetPtr<BlendTreeNodeConstant>& pointer)
    {
        BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>();
        if (node == nullptr)
            return nullptr;
        pointer.Set(node);
        // The three results are not tested one by one: New records a failure in m_Error, which the
        // return below checks. BlendTree depends on that when it dereferences them.
        node->m_Blend1dData.Set(New<Blend1dDataConstant>());
        node->m_Blend2dData.Set(New<Blend2dDataConstant>());
        node->m_BlendDirectData.Set(New<BlendDirectDataConstant>());
        return m_Error.empty() ? node : nullptr;
    }

    // Lays the tree out flat: node 0 is the root and the children follow as leaves, one level
    // deep. Three children give 4 nodes with child indices 1, 2 and 3, and a clip gives a lone
    // root. State filters out motions of kind kNothing before it calls this.
    bool BlendTree(const MotionDescription& motion, BlendTreeConstant& tree)
    {
        const std::size_t leaves =
            motion.kind == MotionDescription::kBlendTree ? motion.children.size() : 0;
        auto* nodes = Array(tree.m_NodeCount, tree.m_NodeArray, 1 + leaves);
        BlendTreeNodeConstant* root = Node(nodes[0]);
        if (root == nullptr)
            return false;
        if (motion.kind == MotionDescription::kClip)
        {
            // A clip plays at its own rate: the state lasts the clip's length.
            root->m_Duration = 1.0f;
            return Clip(motion.clip, root->m_ClipID);
        }

        root->m_BlendType = motion.blendType;
        // A missing blend parameter is marked with kControllerNoIndex, where Hash alone would give
        // 0.
        root->m_BlendEventID =
            motion.parameter.empty() ? kControllerNoIndex : Hash(motion.parameter);
        root->m_BlendEventYID =
            motion.parameterY.empty() ? kControllerNoIndex : Hash(motion.parameterY);
        std::uint32_t* children = Array(root->m_ChildCount, root->m_ChildIndices, leaves);
        Blend1dDataConstant& blend1d = *root->m_Blend1dData;
        Blend2dDataConstant& blend2d = *root->m_Blend2dData;
        BlendDirectDataConstant& direct = *root->m_BlendDirectData;
        // The blend type picks one group to allocate, and the pointers left null tell the loop
        // below what to skip. Type 0 takes thresholds, 1 to 3 take positions with magnitudes, and
        // anything higher takes weights.
        float* thresholds = nullptr;
        Vector2f* positions = nullptr;
        float* magnitudes = nullptr;
        std::uint32_t* weights = nullptr;
        if (motion.blendType == 0)
            thresholds = Array(blend1d.m_ChildCount, blend1d.m_ChildThresholdArray, leaves);
        else if (motion.blendType <= 3)
        {
            positions = Array(blend2d.m_ChildCount, blend2d.m_ChildPositionArray, leaves);
            magnitudes =
                Array(blend2d.m_ChildMagnitudeCount, blend2d.m_ChildMagnitudeArray, leaves);
        }
        else
        {
            weights = Array(direct.m_ChildCount, direct.m_ChildBlendEventIDArray, leaves);
            direct.m_NormalizedBlendValues = motion.normalizedBlendValues;
        }
        for (std::size_t c = 0; c < leaves; ++c)
        {
            const BlendChildDescription& child = motion.children[c];
            // The root holds slot 0, so leaf c sits at 1 + c, matching the node filled below.
            children[c] = static_cast<std::uint32_t>(1 + c);
            if (thresholds != nullptr)
                thresholds[c] = child.threshold;
            if (positions != nullptr)
            {
                positions[c] = Vector2f(child.x, child.y);
                // The child's distance from the origin, worked out at build time: (3, 4) gives 5.
                magnitudes[c] = std::sqrt(child.x * child.x + child.y * child.y);
            }
            if (weights != nullptr)
                weights[c] = Hash(child.parameter);
            BlendTreeNodeConstant* leaf = Node(nodes[1 + c]);
            if (leaf == nullptr || !Clip(child.clip, leaf->m_ClipID))
                return false;
            leaf->m_Duration = 1.0f;
        }
        return true;
    }

    bool State(const StateMachineDescription& machine, const StateDescription& source,
               StateConstant& state)
    {
        state.m_NameID = Hash(source.name);
        // Both path fields get the ID of a text such as "Base.Idle", so equal state names in
        // differently named machines have separate paths.
        state.m_PathID = Hash(machine.name + "." + source.name);
        state.m_FullPathID = state.m_PathID;
        state.m_TagID = Hash(source.tag);
        state.m_SpeedParamID = Hash(source.speedParameter);
        state.m_MirrorParamID = Hash(source.mirrorParameter);
        state.m_CycleOffsetParamID = Hash(source.cycleOffsetParameter);
        state.m_Speed = source.speed;
        state.m_CycleOffset = source.cycleOffset;
        state.m_IKOnFeet = source.ikOnFeet;
        state.m_WriteDefaultValues = source.writeDefaultValues;
        state.m_Loop = source.loop;
        state.m_Mirror = source.mirror;

        // Maps each motion set to a tree, or to -1 when nothing plays. With three sets and the
        // motions clip, nothing, blend tree, the indices are 0, -1, 1 and two trees are built.
        // Motions past motionSetCount are not read.
        std::int32_t* indices = Array(state.m_BlendTreeConstantIndexCount,
                                      state.m_BlendTreeConstantIndexArray, machine.motionSetCount);
        std::size_t trees = 0;
        for (std::uint32_t m = 0; m < machine.motionSetCount; ++m)
        {
            // The bounds test comes first, so a state with fewer motions than sets gets -1 for the
            // rest.
            const bool plays =
                m < source.motions.size() && source.motions[m].kind != MotionDescription::kNothing;
            indices[m] = plays ? static_cast<std::int32_t>(trees++) : -1;
        }
        // Allocated after the index pass, which has counted the motions that play.
        auto* treeArray =
            Array(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, trees);
        for (std::uint32_t m = 0; m < machine.motionSetCount; ++m)
        {
            if (indices[m] < 0)
                continue;
            if (!Record(treeArray[indices[m]], [&](BlendTreeConstant& tree)
                        { return BlendTree(source.motions[m], tree); }))
                return false;
        }
        return Transitions(machine, source.transitions, state.m_TransitionConstantCount,
                           state.m_TransitionConstantArray);
    }

    // Builds states, then any-state transitions, then selectors. States can lead to selectors that
    // are not built yet, since Destination numbers them from the description.
    bool StateMachine(const StateMachineDescription& source, StateMachineConstant& machine)
    {
        // Puts the name in the string table; the machine record is given no ID for it here.
        Hash(source.name);
        machine.m_MotionSetCount = source.motionSetCount;
        // Without a name, m_DefaultState keeps the value the record was created with.
        if (!source.defaultState.empty())
        {
            machine.m_DefaultState = StateIndex(source, source.defaultState);
            if (machine.m_DefaultState == kControllerNoIndex)
                return Fail("no default state \"" + source.defaultState + "\" in \"" + source.name +
                            "\"");
        }
        auto* states =
            Array(machine.m_StateConstantCount, machine.m_StateConstantArray, source.states.size());
        for (std::size_t s = 0; s < source.states.size(); ++s)
        {
            if (!Record(states[s], [&](StateConstant& state)
                        { return State(source, source.states[s], state); }))
                return false;
        }
        if (!Transitions(source, source.anyStateTransitions,
                         machine.m_AnyStateTransitionConstantCount,
                         machine.m_AnyStateTransitionConstantArray))
            return false;
        // Has to keep description order, because the transitions built above already store
        // selector indices.
        auto* selectors = Array(machine.m_SelectorStateConstantCount,
                                machine.m_SelectorStateConstantArray, source.selectors.size());
        for (std::size_t s = 0; s < source.selectors.size(); ++s)
        {
            const SelectorDescription& from = source.selectors[s];
            if (!Record(selectors[s],
                        [&](SelectorStateConstant& selector)
                        {
                            selector.m_FullPathID = Hash(source.name + "." + from.name);
                            selector.m_IsEntry = from.isEntry;
                            auto* branches =
                                Array(selector.m_TransitionConstantCount,
                                      selector.m_TransitionConstantArray, from.branches.size());
                            for (std::size_t b = 0; b < from.branches.size(); ++b)
                            {
                                const SelectorBranchDescription& branchSource = from.branches[b];
                                if (!Record(branches[b],
                                            [&](SelectorTransitionConstant& branch)
                                            {
                                                // Conditions are built once the destination is
                                                // resolved. A failure in either one passes out
                                                // through both Record calls.
                                                return Destination(source, branchSource.destination,
                                                                   branchSource.selector,
                                                                   branch.m_Destination) &&
                                                       Conditions(branchSource.conditions,
                                                                  branch.m_ConditionConstantCount,
                                                                  branch.m_ConditionConstantArray);
                                            }))
                                    return false;
                            }
                            return true;
                        }))
                return false;
        }
        return true;
    }

    kinevra::memory::Allocator& m_Allocator;
    // The caller's table, which may already hold names from earlier builds.
    std::map<std::uint32_t, std::string>& m_Names;
    std::string& m_Error;
    // Stays 0 until Controller sets it, and until then Clip refuses any index from 0 up.
    std::uint32_t m_ClipCount = 0;
};
} // namespace

// Clears error but adds to names, so several controllers can share one string table. After a
// failure the constant is null and reservationSize stays 0. Records allocated up to then remain in
// the caller's allocator, since nothing here calls Deallocate.
BuiltControllerConstant BuildControllerConstant(const ControllerDescription& description,
                                                kinevra::memory::Allocator& allocator,
                                                std::map<std::uint32_t, std::string>& names,
                                                std::string& error)
{
    error.clear();
    ReservationCounter counter(allocator);
    // The builder is given the counter, not the allocator itself: an allocation made around it
    // would be missing from reservationSize.
    Builder builder(counter, names, error);
    BuiltControllerConstant built;
    built.constant = builder.Controller(description);
    if (built.constant != nullptr)
        built.reservationSize = static_cast<std::uint32_t>(counter.GetBytes());
    return built;
}
