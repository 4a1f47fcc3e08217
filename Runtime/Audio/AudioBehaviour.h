// AudioBehaviour (class 180): the abstract base of the audio components
// (sources and listeners). It adds no fields; it only groups the classes.
#pragma once

#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

class AudioBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 180;

    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
};
