// Shape geometry: boxes, spheres and capsules, each in its own frame (the
// shape's local pose places it on its actor). PxGeometryHolder keeps any one
// of them by value.
#pragma once

#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
struct PxGeometryType
{
    enum Enum
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eGEOMETRY_COUNT,
        eINVALID = -1
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

// A box centred on its frame's origin.
class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX), halfExtents(0.0f) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz)
        : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz)
    {
    }
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    // Every half extent positive and finite.
    bool isValid() const
    {
        return mType == PxGeometryType::eBOX && halfExtents.isFinite() && halfExtents.x > 0.0f &&
               halfExtents.y > 0.0f && halfExtents.z > 0.0f;
    }

    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0.0f) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const
    {
        return mType == PxGeometryType::eSPHERE && radius > 0.0f && radius <= PX_MAX_F32;
    }

    PxReal radius;
};

// A capsule along its frame's X axis: a segment from -halfHeight to
// +halfHeight swept by a sphere of the radius.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE), radius(0.0f), halfHeight(0.0f) {}
    PxCapsuleGeometry(PxReal r, PxReal hh)
        : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh)
    {
    }
    bool isValid() const
    {
        return mType == PxGeometryType::eCAPSULE && radius > 0.0f && radius <= PX_MAX_F32 &&
               halfHeight > 0.0f && halfHeight <= PX_MAX_F32;
    }

    PxReal radius;
    PxReal halfHeight;
};

class PxGeometryHolder
{
public:
    PxGeometryHolder() : m_Type(PxGeometryType::eBOX), m_Box() {}
    PxGeometryHolder(const PxGeometry& geometry) : m_Type(PxGeometryType::eBOX), m_Box()
    {
        storeAny(geometry);
    }

    PxGeometryType::Enum getType() const { return m_Type; }
    const PxGeometry& any() const
    {
        switch (m_Type)
        {
        case PxGeometryType::eSPHERE:
            return m_Sphere;
        case PxGeometryType::eCAPSULE:
            return m_Capsule;
        default:
            return m_Box;
        }
    }
    PxBoxGeometry& box() { return m_Box; }
    const PxBoxGeometry& box() const { return m_Box; }
    PxSphereGeometry& sphere() { return m_Sphere; }
    const PxSphereGeometry& sphere() const { return m_Sphere; }
    PxCapsuleGeometry& capsule() { return m_Capsule; }
    const PxCapsuleGeometry& capsule() const { return m_Capsule; }

    // Keeps a box, sphere or capsule; any other type leaves an invalid box.
    void storeAny(const PxGeometry& geometry)
    {
        switch (geometry.getType())
        {
        case PxGeometryType::eSPHERE:
            m_Sphere = static_cast<const PxSphereGeometry&>(geometry);
            m_Type = PxGeometryType::eSPHERE;
            break;
        case PxGeometryType::eCAPSULE:
            m_Capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            m_Type = PxGeometryType::eCAPSULE;
            break;
        case PxGeometryType::eBOX:
            m_Box = static_cast<const PxBoxGeometry&>(geometry);
            m_Type = PxGeometryType::eBOX;
            break;
        default:
            m_Box = PxBoxGeometry();
            m_Type = PxGeometryType::eBOX;
            break;
        }
    }

private:
    PxGeometryType::Enum m_Type;
    union
    {
        PxBoxGeometry m_Box;
        PxSphereGeometry m_Sphere;
        PxCapsuleGeometry m_Capsule;
    };
};
} // namespace physx
