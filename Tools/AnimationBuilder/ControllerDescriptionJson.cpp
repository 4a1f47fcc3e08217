/*
 * Reads a controller description from parsed JSON, checking types and turning clip names into
 * indices. ReadControllerDescription resets its outputs and runs DescriptionReader, whose methods
 * follow the nesting of the JSON and fetch fields through FieldReader. A missing key keeps the
 * default of the description struct, while a wrong type records a fault. Reading can go on after a
 * fault, so the result counts only if the error text is still empty at the end. State names and
 * selector indices are not resolved here; BuildControllerConstant does that.
 */
#include "Tools/AnimationBuilder/ControllerDescriptionJson.h"

#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace
{
using Json = nlohmann::json;

// Reads fields with their types checked (nlohmann's own accessors throw on
// a wrong type); the first fault is kept.
class FieldReader
{
public:
    explicit FieldReader(std::string& error) : m_Error(error) {}

    bool Ok() const { return m_Error.empty(); }
    // The result is false in either case, so a check can end in "return Fail(...)" or in an || as
    // in Object.
    bool Fail(const std::string& reason)
    {
        if (m_Error.empty())
            m_Error = reason;
        return false;
    }

    // A missing key leaves value alone, so the caller's default stands. A key that holds null or
    // another type is a fault, not a missing key.
    void Text(const Json& object, const char* key, std::string& value)
    {
        // Has to come before the lookup, because operator[] on a const Json requires the key to
        // exist.
        if (!object.contains(key))
            return;
        if (object[key].is_string())
            value = object[key].get<std::string>();
        else
            Fail(std::string("\"") + key + "\" must be a text");
    }
    // Accepts integers and fractions alike and converts to the field's type, so 2 read into a
    // float gives 2.0.
    template <class T> void Number(const Json& object, const char* key, T& value)
    {
        if (!object.contains(key))
            return;
        if (object[key].is_number())
            value = object[key].get<T>();
        else
            Fail(std::string("\"") + key + "\" must be a number");
    }
    void Flag(const Json& object, const char* key, bool& value)
    {
        if (!object.contains(key))
            return;
        if (object[key].is_boolean())
            value = object[key].get<bool>();
        else
            Fail(std::string("\"") + key + "\" must be true or false");
    }
    // The array under key, or an empty one; a fault when it is not an array.
    const Json& Array(const Json& object, const char* key)
    {
        // Static, so the returned reference stays valid after the call and callers can loop over
        // it like a real array.
        static const Json kEmpty = Json::array();
        if (!object.contains(key))
            return kEmpty;
        if (object[key].is_array())
            return object[key];
        // The caller's loop then runs zero times and reading goes on; the recorded fault makes the
        // whole read fail at the end.
        Fail(std::string("\"") + key + "\" must be an array");
        return kEmpty;
    }
    bool Object(const Json& value, const char* what)
    {
        return value.is_object() || Fail(std::string("every ") + what + " must be an object");
    }

private:
    std::string& m_Error;
};

class DescriptionReader
{
public:
    DescriptionReader(std::string& error, std::vector<std::string>& clipNames)
        : m_Fields(error), m_Clips(clipNames)
    {
    }

    // The final check also catches faults from Parameter, StateMachine and Layer, which return
    // what they have read without a success flag. After false the description may be partly
    // filled.
    bool Controller(const Json& json, ControllerDescription& description)
    {
        if (!m_Fields.Object(json, "controller"))
            return false;
        // Clips come first, because ClipIndex searches this list while the state machines are
        // read.
        for (const Json& clip : m_Fields.Array(json, "clips"))
        {
            if (!clip.is_string())
                return m_Fields.Fail("\"clips\" must hold clip names");
            m_Clips.push_back(clip.get<std::string>());
        }
        description.clipCount = static_cast<std::uint32_t>(m_Clips.size());
        for (const Json& entry : m_Fields.Array(json, "parameters"))
        {
            if (!m_Fields.Object(entry, "parameter"))
                return false;
            description.parameters.push_back(Parameter(entry));
        }
        for (const Json& entry : m_Fields.Array(json, "stateMachines"))
        {
            if (!m_Fields.Object(entry, "state machine"))
                return false;
            description.stateMachines.push_back(StateMachine(entry));
        }
        for (const Json& entry : m_Fields.Array(json, "layers"))
        {
            if (!m_Fields.Object(entry, "layer"))
                return false;
            description.layers.push_back(Layer(entry));
        }
        return m_Fields.Ok();
    }

private:
    // The type is read before the default because it decides how the default is checked: a number
    // for float and int, true or false for bool and trigger.
    ParameterDescription Parameter(const Json& json)
    {
        ParameterDescription parameter;
        m_Fields.Text(json, "name", parameter.name);
        // A parameter without a type is a float.
        std::string type = "float";
        m_Fields.Text(json, "type", type);
        if (type == "float")
        {
            parameter.type = kValueKindFloat;
            m_Fields.Number(json, "default", parameter.defaultFloat);
        }
        else if (type == "int")
        {
            parameter.type = kValueKindInt;
            m_Fields.Number(json, "default", parameter.defaultInt);
        }
        else if (type == "bool" || type == "trigger")
        {
            parameter.type = type == "bool" ? kValueKindBool : kValueKindTrigger;
            m_Fields.Flag(json, "default", parameter.defaultBool);
        }
        else
        {
            m_Fields.Fail("parameter type \"" + type + "\" is not float, int, bool or trigger");
        }
        return parameter;
    }

    // With "Idle", "Walk" and "Run" in the list, "Walk" gives 1. No name gives -1 without a fault,
    // an unknown name gives -1 with one, and a name listed twice gives its first position.
    std::int32_t ClipIndex(const Json& json)
    {
        std::string name;
        m_Fields.Text(json, "clip", name);
        if (name.empty())
            return -1;
        const auto found = std::find(m_Clips.begin(), m_Clips.end(), name);
        if (found == m_Clips.end())
        {
            m_Fields.Fail("clip \"" + name + "\" is not in \"clips\"");
            return -1;
        }
        return static_cast<std::int32_t>(found - m_Clips.begin());
    }

    std::vector<ConditionDescription> Conditions(const Json& json)
    {
        std::vector<ConditionDescription> conditions;
        for (const Json& entry : m_Fields.Array(json, "conditions"))
        {
            // Ends this loop alone. The fault is already recorded, so the shortened list cannot
            // pass as a success.
            if (!m_Fields.Object(entry, "condition"))
                break;
            ConditionDescription condition;
            m_Fields.Number(entry, "mode", condition.mode);
            m_Fields.Text(entry, "parameter", condition.parameter);
            m_Fields.Number(entry, "threshold", condition.threshold);
            m_Fields.Number(entry, "exitTime", condition.exitTime);
            conditions.push_back(condition);
        }
        return conditions;
    }

    // The key depends on the caller: "transitions" in a state, "anyStateTransitions" in a machine.
    std::vector<TransitionDescription> Transitions(const Json& json, const char* key)
    {
        std::vector<TransitionDescription> transitions;
        for (const Json& entry : m_Fields.Array(json, key))
        {
            if (!m_Fields.Object(entry, "transition"))
                break;
            TransitionDescription transition;
            m_Fields.Text(entry, "name", transition.name);
            m_Fields.Text(entry, "destination", transition.destination);
            // Stays -1 when missing, which the builder takes as no selector.
            m_Fields.Number(entry, "selector", transition.selector);
            transition.conditions = Conditions(entry);
            m_Fields.Number(entry, "duration", transition.duration);
            m_Fields.Number(entry, "offset", transition.offset);
            m_Fields.Number(entry, "exitTime", transition.exitTime);
            m_Fields.Flag(entry, "hasExitTime", transition.hasExitTime);
            m_Fields.Flag(entry, "hasFixedDuration", transition.hasFixedDuration);
            m_Fields.Number(entry, "interruptionSource", transition.interruptionSource);
            m_Fields.Flag(entry, "orderedInterruption", transition.orderedInterruption);
            m_Fields.Flag(entry, "canTransitionToSelf", transition.canTransitionToSelf);
            transitions.push_back(transition);
        }
        return transitions;
    }

    // The shape decides the kind: null plays nothing, an object with "clip" is a clip, and any
    // other object is a blend tree, even without children.
    MotionDescription Motion(const Json& json)
    {
        MotionDescription motion;
        // Null holds a place in "motions", where the position is the motion set: [null, {"clip":
        // "Walk"}] plays nothing in set 0 and Walk in set 1.
        if (json.is_null())
            return motion;
        if (!m_Fields.Object(json, "motion"))
            return motion;
        if (json.contains("clip"))
        {
            // Blend tree keys beside "clip" are not read.
            motion.kind = MotionDescription::kClip;
            motion.clip = ClipIndex(json);
            return motion;
        }
        motion.kind = MotionDescription::kBlendTree;
        m_Fields.Number(json, "blendType", motion.blendType);
        m_Fields.Text(json, "parameter", motion.parameter);
        m_Fields.Text(json, "parameterY", motion.parameterY);
        m_Fields.Flag(json, "normalizedBlendValues", motion.normalizedBlendValues);
        for (const Json& entry : m_Fields.Array(json, "children"))
        {
            if (!m_Fields.Object(entry, "blend tree child"))
                break;
            BlendChildDescription child;
            child.clip = ClipIndex(entry);
            m_Fields.Number(entry, "threshold", child.threshold);
            m_Fields.Text(entry, "parameter", child.parameter);
            // A missing or empty position leaves x and y at 0. A wrong length such as [1], or an
            // entry that is not a number, is a fault.
            const Json& position = m_Fields.Array(entry, "position");
            if (position.size() == 2 && position[0].is_number() && position[1].is_number())
            {
                child.x = position[0].get<float>();
                child.y = position[1].get<float>();
            }
            else if (!position.empty())
            {
                m_Fields.Fail("a child's \"position\" must be [x, y]");
            }
            motion.children.push_back(child);
        }
        return motion;
    }

    // Destinations and the default state are passed on as text, so a name with no state behind it
    // is reported by BuildControllerConstant.
    StateMachineDescription StateMachine(const Json& json)
    {
        StateMachineDescription machine;
        m_Fields.Text(json, "name", machine.name);
        m_Fields.Text(json, "defaultState", machine.defaultState);
        m_Fields.Number(json, "motionSetCount", machine.motionSetCount);
        for (const Json& entry : m_Fields.Array(json, "states"))
        {
            if (!m_Fields.Object(entry, "state"))
                break;
            StateDescription state;
            m_Fields.Text(entry, "name", state.name);
            m_Fields.Text(entry, "tag", state.tag);
            m_Fields.Number(entry, "speed", state.speed);
            m_Fields.Number(entry, "cycleOffset", state.cycleOffset);
            m_Fields.Text(entry, "speedParameter", state.speedParameter);
            m_Fields.Text(entry, "mirrorParameter", state.mirrorParameter);
            m_Fields.Text(entry, "cycleOffsetParameter", state.cycleOffsetParameter);
            m_Fields.Flag(entry, "ikOnFeet", state.ikOnFeet);
            m_Fields.Flag(entry, "writeDefaultValues", state.writeDefaultValues);
            m_Fields.Flag(entry, "loop", state.loop);
            m_Fields.Flag(entry, "mirror", state.mirror);
            for (const Json& motion : m_Fields.Array(entry, "motions"))
                state.motions.push_back(Motion(motion));
            state.transitions = Transitions(entry, "transitions");
            machine.states.push_back(state);
        }
        machine.anyStateTransitions = Transitions(json, "anyStateTransitions");
        // The order matters, since transitions and branches refer to a selector by its position in
        // this list.
        for (const Json& entry : m_Fields.Array(json, "selectors"))
        {
            if (!m_Fields.Object(entry, "selector"))
                break;
            SelectorDescription selector;
            m_Fields.Text(entry, "name", selector.name);
            m_Fields.Flag(entry, "isEntry", selector.isEntry);
            for (const Json& branchEntry : m_Fields.Array(entry, "branches"))
            {
                if (!m_Fields.Object(branchEntry, "selector branch"))
                    break;
                SelectorBranchDescription branch;
                m_Fields.Text(branchEntry, "destination", branch.destination);
                m_Fields.Number(branchEntry, "selector", branch.selector);
                branch.conditions = Conditions(branchEntry);
                selector.branches.push_back(branch);
            }
            machine.selectors.push_back(selector);
        }
        return machine;
    }

    LayerDescription Layer(const Json& json)
    {
        LayerDescription layer;
        m_Fields.Text(json, "name", layer.name);
        m_Fields.Number(json, "stateMachine", layer.stateMachine);
        m_Fields.Number(json, "motionSet", layer.motionSet);
        const Json& words = m_Fields.Array(json, "bodyMask");
        // A missing or empty list keeps the default mask. In parsed text a negative or fractional
        // number does not count as unsigned and leads to the fault below.
        if (words.size() == 3 && words[0].is_number_unsigned() && words[1].is_number_unsigned() &&
            words[2].is_number_unsigned())
        {
            layer.bodyMask.word0 = words[0].get<std::uint32_t>();
            layer.bodyMask.word1 = words[1].get<std::uint32_t>();
            layer.bodyMask.word2 = words[2].get<std::uint32_t>();
        }
        else if (!words.empty())
        {
            m_Fields.Fail("\"bodyMask\" must be three unsigned words");
        }
        for (const Json& entry : m_Fields.Array(json, "skeletonMask"))
        {
            if (!m_Fields.Object(entry, "skeleton mask entry"))
                break;
            std::string path;
            SkeletonMaskElement element;
            m_Fields.Text(entry, "path", path);
            // The element keeps the hash alone; the path text is dropped after each entry.
            element.m_PathHash = GetNameID(path);
            m_Fields.Number(entry, "weight", element.m_Weight);
            layer.skeletonMask.push_back(element);
        }
        m_Fields.Number(json, "binding", layer.binding);
        m_Fields.Number(json, "blendingMode", layer.blendingMode);
        m_Fields.Number(json, "defaultWeight", layer.defaultWeight);
        m_Fields.Flag(json, "ikPass", layer.ikPass);
        m_Fields.Flag(json, "syncedLayerAffectsTiming", layer.syncedLayerAffectsTiming);
        return layer;
    }

    FieldReader m_Fields;
    // The caller's list, filled by Controller and then searched by ClipIndex.
    std::vector<std::string>& m_Clips;
};
} // namespace

// The outputs are reset first, because the reader appends to the lists and takes any error text as
// a fault. On success clipNames is in the order that the clip indices refer to, so the caller can
// match clips to them.
bool ReadControllerDescription(const nlohmann::json& json, ControllerDescription& description,
                               std::vector<std::string>& clipNames, std::string& error)
{
    error.clear();
    clipNames.clear();
    description = ControllerDescription();
    DescriptionReader reader(error, clipNames);
    return reader.Controller(json, description) && error.empty();
}
