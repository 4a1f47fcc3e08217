// AnimationEvent: one event of a legacy clip, a script function called by
// name when playback passes the event's time, with at most one argument taken
// from the event. Clips keep their events in ascending time order. The three
// delivery pointers are filled only while the event is being delivered.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <string>

class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    // The string parameter.
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    std::int32_t intParameter = 0;
    std::int32_t messageOptions = 0;

    // Transient, not serialized: the legacy state that sends the event, or
    // the animator's state and clip information.
    AnimationState* stateSender = nullptr;
    AnimatorStateInfo* animatorStateInfo = nullptr;
    AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    // "time", "functionName", "data" (strings aligned to 4),
    // "objectReferenceParameter", "floatParameter", "intParameter",
    // "messageOptions".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
