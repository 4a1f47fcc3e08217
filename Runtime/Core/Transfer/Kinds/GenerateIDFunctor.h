// The visitor a PPtrRemapper calls for every object reference it walks: the
// reference's instance ID and the meta flags in force in, the instance ID to
// keep out (used only when the remapper writes back).
#pragma once

#include "Runtime/Core/Transfer/TransferFlags.h"

#include <cstdint>

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    virtual std::int32_t GenerateInstanceID(std::int32_t instanceID,
                                            TransferMetaFlags metaFlags) = 0;
};
