// Pair filtering: the scene's filter shader decides, for each new candidate
// pair of shapes, whether the pair is dropped and which pair flags (response,
// reports, continuous detection) it gets. The shader runs on the thread that
// steps the scene.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"

namespace physx
{
// Four words the host attaches to a shape for its filter shader.
struct PxFilterData
{
    PxFilterData() : word0(0), word1(0), word2(0), word3(0) {}
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}

    void setToDefault() { *this = PxFilterData(); }
    bool operator==(const PxFilterData& a) const
    {
        return word0 == a.word0 && word1 == a.word1 && word2 == a.word2 && word3 == a.word3;
    }
    bool operator!=(const PxFilterData& a) const { return !(*this == a); }

    PxU32 word0, word1, word2, word3;
};

// The low four bits of PxFilterObjectAttributes: the kind of actor.
struct PxFilterObjectType
{
    enum Enum
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
    };
};

// The flag bits of PxFilterObjectAttributes.
struct PxFilterObjectFlag
{
    enum Enum
    {
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5,
    };
};

typedef PxU32 PxFilterObjectAttributes;

// What the shader decides about a pair.
struct PxFilterFlag
{
    enum Enum
    {
        // Drop the pair until the shapes' bounds separate.
        eKILL = 1 << 0,
        // Drop the pair until it is filtered again.
        eSUPPRESS = 1 << 1,
        eCALLBACK = 1 << 2,
        eNOTIFY = (1 << 3) | eCALLBACK,
        eDEFAULT = 0
    };
};
typedef PxFlags<PxFilterFlag::Enum, PxU16> PxFilterFlags;
PX_FLAGS_OPERATORS(PxFilterFlag::Enum, PxU16)

// How a kept pair is treated.
struct PxPairFlag
{
    enum Enum
    {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
    };
};
typedef PxFlags<PxPairFlag::Enum, PxU16> PxPairFlags;
PX_FLAGS_OPERATORS(PxPairFlag::Enum, PxU16)

// Called for each new candidate pair with both shapes' actor attributes
// (the trigger bit set for a trigger shape) and simulation filter data;
// fills pairFlags and returns what becomes of the pair. constantBlock is the
// scene descriptor's filterShaderData.
typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0,
                                                  PxFilterData filterData0,
                                                  PxFilterObjectAttributes attributes1,
                                                  PxFilterData filterData1, PxPairFlags& pairFlags,
                                                  const void* constantBlock,
                                                  PxU32 constantBlockSize);
} // namespace physx
