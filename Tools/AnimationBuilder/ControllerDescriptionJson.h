// Reads a controller description from JSON (the data builder's
// "controllers" section):
//
//   {"clips": [clip name, ...],
//    "parameters": [{"name", "type": "float"|"int"|"bool"|"trigger", "default"}],
//    "stateMachines": [{"name", "defaultState", "motionSetCount",
//        "states": [{"name", "tag", "speed", "cycleOffset", "speedParameter",
//                    "mirrorParameter", "cycleOffsetParameter", "ikOnFeet",
//                    "writeDefaultValues", "loop", "mirror",
//                    "motions": [motion, ...] (one per motion set; null for none),
//                    "transitions": [transition, ...]}],
//        "anyStateTransitions": [transition, ...],
//        "selectors": [{"name", "isEntry", "branches": [{"destination" | "selector",
//                                                       "conditions"}]}]}],
//    "layers": [{"name", "stateMachine", "motionSet", "bodyMask": [w0, w1, w2],
//                "skeletonMask": [{"path", "weight"}], "binding", "blendingMode",
//                "defaultWeight", "ikPass", "syncedLayerAffectsTiming"}]}
//
// a motion being {"clip": name} or {"blendType", "parameter", "parameterY",
// "normalizedBlendValues", "children": [{"clip", "threshold", "position":
// [x, y], "parameter"}]}, a transition {"name", "destination" (a state) or
// "selector" (an index), "conditions": [{"mode", "parameter", "threshold",
// "exitTime"}], "duration", "offset", "exitTime", "hasExitTime",
// "hasFixedDuration", "interruptionSource", "orderedInterruption",
// "canTransitionToSelf"}. Clip names index "clips"; skeleton mask paths are
// hashed. Absent fields keep the builder's defaults.
#pragma once

#include "Tools/AnimationBuilder/ControllerBuilder.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// False with the first fault in error; clipNames receives "clips".
bool ReadControllerDescription(const nlohmann::json& json, ControllerDescription& description,
                               std::vector<std::string>& clipNames, std::string& error);
