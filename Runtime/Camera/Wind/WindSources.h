// The engine's wind sources: one circular list with a head node, each node
// pointing at one source. Particle wind and tree wind read it; nothing in the
// player adds to it, so it stays empty there (tests add their own sources).
// Main thread only: particle jobs read copies taken before they start.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"

#include <cstdint>

namespace Orvix
{
class GameObject;
}

struct WindSource;

// A list node that names its source.
class WindSourceNode : public ListElement
{
public:
    explicit WindSourceNode(WindSource* owner) : source(owner) {}
    WindSource* const source;
};

struct WindSource
{
    // Whose transform places and turns the wind.
    Orvix::GameObject* gameObject = nullptr;
    // 0 directional, 1 spherical.
    std::int32_t mode = 0;
    float radius = 0.0f;
    float main = 0.0f;
    float turbulence = 0.0f;
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;

    WindSource() = default;
    WindSource(const WindSource&) = delete;
    WindSource& operator=(const WindSource&) = delete;

    // Joins the end of the engine list (once); leaves it on destruction.
    void Register();
    void Unregister() { node.RemoveFromList(); }

    WindSourceNode node{this};
};

// The head of the list; its own next when empty.
ListElement& GetWindSources();
