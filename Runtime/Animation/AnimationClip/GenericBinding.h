// GenericBinding: what one curve of a clip animates, as the animator binds
// it: a path hash, an attribute (1, 2, 3 for a transform's position, rotation
// and scale; a hash otherwise), a script, the bound component's class ID (4
// Transform, 95 Animator), a custom binding type and whether the curve holds
// object references. A clip keeps one per curve in curve order, and the
// objects of its object-reference curves, in its binding constant.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

struct GenericBinding
{
    std::uint32_t path = 0;
    std::uint32_t attribute = 0;
    PPtr<Object> script;
    std::uint16_t classID = 0;
    std::uint8_t customType = 0;
    std::uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    // 24 bytes stored: path, attribute, script (12), classID, customType,
    // isPPtrCurve.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
