// Render-state objects keyed by their descriptor's bytes: one object per
// distinct descriptor, kept for the device's life. Every device that hands
// out state objects keeps its four maps this way.
#pragma once

#include <cstring>
#include <map>
#include <memory>

template <class Descriptor> struct DescriptorLess
{
    bool operator()(const Descriptor& a, const Descriptor& b) const
    {
        return std::memcmp(&a, &b, sizeof(Descriptor)) < 0;
    }
};

template <class Descriptor, class State>
using StateMap = std::map<Descriptor, std::unique_ptr<State>, DescriptorLess<Descriptor>>;
