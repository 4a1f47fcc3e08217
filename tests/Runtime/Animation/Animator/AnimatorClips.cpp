/*
 * Builds animation clips and controllers in memory for the Animator tests. A clip gets its curves,
 * one position binding and its events; a controller is described as states, transitions and layers
 * and then built into its constant. A motion names its clip by position in the controller's clip
 * reference list, so states and references are added in step. For clips and controllers alike,
 * OnAfterLoad comes last, once the data is in place. Nothing made here is destroyed here.
 */
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Both sides get the same slope. Two such keys whose slope is the rise over the time between them
// make a straight line.
Keyframe Key(float time, float value, float slope)
{
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}
} // namespace

void AddStillClipStates(AnimatorController& controller, StateMachineDescription& machine,
                        const std::vector<const char*>& names)
{
    for (const char* name : names)
    {
        StateDescription state;
        state.name = name;
        MotionDescription motion;
        motion.kind = MotionDescription::kClip;
        // The index is read before the reference is pushed, so it is the place the clip is about
        // to take: 0 and 1 for two names on a new controller.
        motion.clip = static_cast<std::int32_t>(controller.GetClipReferences().size());
        state.motions.push_back(motion);
        ClipSpec clip;
        clip.name = name;
        controller.GetClipReferences().push_back(PPtr<AnimationClip>(&MakeTestClip(clip)));
        machine.states.push_back(state);
    }
}

AnimationClip& MakeTestClip(const ClipSpec& spec)
{
    auto* clip = static_cast<AnimationClip*>(Object::CreateByClassID(
        AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    EXPECT_NE(nullptr, clip);
    clip->SetName(spec.name.c_str());
    // From 0 to 2 over 0.5 s gives a slope of 4, the constant speed of the second curve. The
    // length is a divisor, so it must not be zero.
    const float slope = (spec.to - spec.from) / spec.length;
    MuscleClipDescription description;
    description.streamedCurves = {{Key(0.0f, spec.x, 0.0f), Key(spec.length, spec.x, 0.0f)},
                                  {Key(0.0f, spec.from, slope), Key(spec.length, spec.to, slope)},
                                  {Key(0.0f, spec.z, 0.0f), Key(spec.length, spec.z, 0.0f)}};
    if (spec.motionSpeed != 0.0f)
    {
        // Motion slots 0-2 (translation) and 3-6 (rotation, identity).
        const float distance = spec.motionSpeed * spec.length;
        description.streamedCurves.push_back(
            {Key(0.0f, 0.0f, spec.motionSpeed), Key(spec.length, distance, spec.motionSpeed)});
        description.constants = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        // Each pair is a motion slot and a curve number. The streamed curves are numbered 0 to 3
        // and the constants follow from 4, so slot 0 reads the motion curve just added and slot 6
        // reads curve 9, the constant 1 that completes the identity rotation.
        description.slotCurves = {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {6, 9}};
    }
    description.startTime = 0.0f;
    description.stopTime = spec.length;
    ClipMuscleConstant* muscle = BuildMuscleClip(description, clip->GetAllocator());
    EXPECT_NE(nullptr, muscle);
    clip->SetMuscleClip(muscle, 4096);
    // One position binding takes in the x, y and z curves; the motion curve has none and is
    // reached through its slot.
    GenericBinding binding;
    binding.path = spec.path.empty() ? 0 : GetNameID(spec.path);
    binding.attribute = kBindLocalPosition;
    binding.classID = Transform::kClassID;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    for (const auto& [time, function] : spec.events)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        clip->GetEvents().push_back(event);
    }
    clip->OnAfterLoad(0);
    return *clip;
}

AnimatorController& MakeTestLoopController(const LoopSpec& spec)
{
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    EXPECT_NE(nullptr, controller);
    ControllerDescription description;
    description.clipCount = static_cast<std::uint32_t>(spec.clips.size());
    StateMachineDescription machine;
    machine.name = "Base";
    for (std::size_t i = 0; i < spec.clips.size(); ++i)
    {
        StateDescription state;
        state.name = spec.clips[i].name;
        MotionDescription motion;
        motion.kind = MotionDescription::kClip;
        motion.clip = static_cast<std::int32_t>(i);
        state.motions.push_back(motion);
        TransitionDescription transition;
        // The modulo closes the ring: with two clips, A goes to B and B back to A, and a single
        // clip goes to itself. Destinations are given by name, so clip names have to differ.
        transition.destination = spec.clips[(i + 1) % spec.clips.size()].name;
        transition.hasExitTime = true;
        transition.exitTime = 1.0f;
        transition.duration = 0.0f;
        state.transitions.push_back(transition);
        machine.states.push_back(state);
        controller->GetClipReferences().push_back(
            PPtr<AnimationClip>(&MakeTestClip(spec.clips[i])));
    }
    description.stateMachines.push_back(machine);
    for (std::uint32_t layer = 0; layer < spec.layers; ++layer)
    {
        LayerDescription layerDescription;
        layerDescription.name = "Layer" + std::to_string(layer);
        layerDescription.ikPass = spec.ikPass;
        description.layers.push_back(layerDescription);
    }
    std::map<std::uint32_t, std::string> names;
    std::string error;
    const BuiltControllerConstant built =
        BuildControllerConstant(description, controller->GetAllocator(), names, error);
    EXPECT_NE(nullptr, built.constant) << error;
    controller->SetControllerConstant(built.constant, built.reservationSize);
    controller->SetStringTable(std::move(names));
    controller->OnAfterLoad(0);
    return *controller;
}
