// Shape geometry: boxes, spheres, capsules, convex meshes and triangle
// meshes, each in its own frame (the shape's local pose places it on its
// actor). PxGeometryHolder keeps any one of them by value; mesh geometries
// point at their cooked mesh.
#pragma once

#include "Platform/PhysX/foundation/PxQuat.h"

#include <cmath>
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
class PxConvexMesh;
class PxHeightField;
class PxTriangleMesh;

// Each value doubles as the tag a geometry carries. ePLANE has no geometry class among those
// below, so PxGeometryHolder turns it into an invalid box.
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
        // One past eHEIGHTFIELD = 6, so it equals 7, the number of real types, only while the
        // values above stay contiguous from 0.
        eGEOMETRY_COUNT,
        eINVALID = -1
    };
};

// Has no virtual functions, so the tag set by the derived constructor is the only way to tell what
// a PxGeometry reference really is. PxGeometryHolder::storeAny casts on the strength of it, so a
// derived class must pass its own type.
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
    // Zero extents make a default box invalid until halfExtents is filled in.
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX), halfExtents(0.0f) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz)
        : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz)
    {
    }
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    // Every half extent positive and finite.
    bool isValid() const
    {
        // The comparisons alone would let infinity through, hence isFinite. A flat box such as (1,
        // 0, 1) is refused.
        return mType == PxGeometryType::eBOX && halfExtents.isFinite() && halfExtents.x > 0.0f &&
               halfExtents.y > 0.0f && halfExtents.z > 0.0f;
    }

    // Measured from the centre: (1, 2, 3) is a box of 2 x 4 x 6.
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0.0f) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const
    {
        // The upper bound refuses infinity, and NaN fails both comparisons, so no separate finite
        // test is needed.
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
        // A halfHeight of 0 is refused too, so a capsule can't stand in for a sphere.
        return mType == PxGeometryType::eCAPSULE && radius > 0.0f && radius <= PX_MAX_F32 &&
               halfHeight > 0.0f && halfHeight <= PX_MAX_F32;
    }

    PxReal radius;
    // Leaves out the round caps: radius 0.5 and halfHeight 1 reach from -1.5 to 1.5 along X, 3 in
    // all.
    PxReal halfHeight;
};

// A mesh's scale along its own axes. The scale rotation is kept; only the
// identity is available here (mesh geometries with another are invalid).
class PxMeshScale
{
public:
    // PxIdentity is the rotation (0, 0, 0, 1), the one value that isValid accepts.
    PxMeshScale() : scale(1.0f), rotation(PxIdentity) {}
    explicit PxMeshScale(PxReal s) : scale(s), rotation(PxIdentity) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isValid() const
    {
        // The rotation is compared exactly, with no tolerance: even (0, 0, 0, -1), which turns
        // nothing either, is refused. Negative factors pass here, so a geometry that can't be
        // mirrored has to test the sign itself.
        return scale.isFinite() && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f &&
               rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f;
    }

    PxVec3 scale;
    PxQuat rotation;
};

// Refers to the mesh by plain pointer and takes no reference on it, so whoever keeps this geometry
// must see that the mesh outlives it.
class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH), convexMesh(nullptr) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    // A mesh and a scale of positive factors.
    bool isValid() const
    {
        // PxMeshScale::isValid lets a mirroring scale such as (1, -1, 1) pass, so the signs are
        // tested again here.
        return mType == PxGeometryType::eCONVEXMESH && convexMesh != nullptr && scale.isValid() &&
               scale.scale.x > 0.0f && scale.scale.y > 0.0f && scale.scale.z > 0.0f;
    }

    PxMeshScale scale;
    PxConvexMesh* convexMesh;
};

// Like the convex geometry, copies of this share the mesh pointer without counting a reference.
class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH), triangleMesh(nullptr) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), triangleMesh(mesh)
    {
    }
    // A mesh and a scale without zero factors (a negative factor mirrors).
    bool isValid() const
    {
        return mType == PxGeometryType::eTRIANGLEMESH && triangleMesh != nullptr && scale.isValid();
    }

    PxMeshScale scale;
    PxTriangleMesh* triangleMesh;
};

// A height field's samples at heightScale x height, spaced rowScale along X
// and columnScale along Z, sample (0, 0) at the origin.
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry()
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(nullptr), heightScale(1.0f), rowScale(1.0f),
          columnScale(1.0f), heightFieldFlags(0)
    {
    }
    PxHeightFieldGeometry(PxHeightField* field, PxU8 flags, PxReal height, PxReal row, PxReal column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row),
          columnScale(column), heightFieldFlags(flags)
    {
    }
    bool isValid() const
    {
        // rowScale and columnScale may be negative, so their size is bounded through abs, while
        // heightScale must be positive: a rowScale of -2 passes, a heightScale of -2 doesn't. NaN
        // fails the upper bounds.
        return mType == PxGeometryType::eHEIGHTFIELD && heightField != nullptr && heightScale > 0.0f &&
               heightScale <= PX_MAX_F32 && rowScale != 0.0f && std::abs(rowScale) <= PX_MAX_F32 &&
               columnScale != 0.0f && std::abs(columnScale) <= PX_MAX_F32;
    }

    PxHeightField* heightField;
    PxReal heightScale;
    PxReal rowScale;
    PxReal columnScale;
    // Stored as given; isValid doesn't look at it.
    PxU8 heightFieldFlags;
};

// A tagged union: m_Type names the member that was stored last, and any() and storeAny keep to it.
// The typed accessors don't check it, so callers look at getType() first. Mesh and height field
// geometries are copied with their pointers only.
class PxGeometryHolder
{
public:
    // The union needs one live member from the start; an empty box is chosen, which fails isValid
    // until something is stored.
    PxGeometryHolder() : m_Type(PxGeometryType::eBOX), m_Box() {}
    // Not explicit, so any geometry converts to a holder where one is expected. The box is only a
    // start value that storeAny replaces.
    PxGeometryHolder(const PxGeometry& geometry) : m_Type(PxGeometryType::eBOX), m_Box()
    {
        storeAny(geometry);
    }

    PxGeometryType::Enum getType() const { return m_Type; }
    // The reference points into this holder, so it ends with the holder, and a later storeAny
    // changes what it refers to.
    const PxGeometry& any() const
    {
        switch (m_Type)
        {
        case PxGeometryType::eSPHERE:
            return m_Sphere;
        case PxGeometryType::eCAPSULE:
            return m_Capsule;
        case PxGeometryType::eCONVEXMESH:
            return m_Convex;
        case PxGeometryType::eTRIANGLEMESH:
            return m_Triangles;
        case PxGeometryType::eHEIGHTFIELD:
            return m_HeightField;
        // Covers eBOX; storeAny sets m_Type to nothing but the five types above or eBOX.
        default:
            return m_Box;
        }
    }
    // Here and in the accessors below, writing through the reference doesn't change m_Type. To
    // switch to another type, go through storeAny.
    PxBoxGeometry& box() { return m_Box; }
    const PxBoxGeometry& box() const { return m_Box; }
    PxSphereGeometry& sphere() { return m_Sphere; }
    const PxSphereGeometry& sphere() const { return m_Sphere; }
    PxCapsuleGeometry& capsule() { return m_Capsule; }
    const PxCapsuleGeometry& capsule() const { return m_Capsule; }
    PxConvexMeshGeometry& convexMesh() { return m_Convex; }
    const PxConvexMeshGeometry& convexMesh() const { return m_Convex; }
    PxTriangleMeshGeometry& triangleMesh() { return m_Triangles; }
    const PxTriangleMeshGeometry& triangleMesh() const { return m_Triangles; }
    PxHeightFieldGeometry& heightField() { return m_HeightField; }
    const PxHeightFieldGeometry& heightField() const { return m_HeightField; }

    // Keeps a box, sphere, capsule, convex or triangle mesh or height field;
    // any other type leaves an invalid box.
    void storeAny(const PxGeometry& geometry)
    {
        // The casts need the argument to be a complete object of the class its tag names; a bare
        // PxGeometry copy would be read past its end.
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
        case PxGeometryType::eCONVEXMESH:
            m_Convex = static_cast<const PxConvexMeshGeometry&>(geometry);
            m_Type = PxGeometryType::eCONVEXMESH;
            break;
        case PxGeometryType::eTRIANGLEMESH:
            m_Triangles = static_cast<const PxTriangleMeshGeometry&>(geometry);
            m_Type = PxGeometryType::eTRIANGLEMESH;
            break;
        case PxGeometryType::eHEIGHTFIELD:
            m_HeightField = static_cast<const PxHeightFieldGeometry&>(geometry);
            m_Type = PxGeometryType::eHEIGHTFIELD;
            break;
        // Resets the box as well as the tag, so the previous geometry's bytes are not read as
        // extents.
        default:
            m_Box = PxBoxGeometry();
            m_Type = PxGeometryType::eBOX;
            break;
        }
    }

private:
    PxGeometryType::Enum m_Type;
    // The members share storage, so storing one overwrites the others. A new geometry type needs a
    // member here, a case in any() and one in storeAny.
    union
    {
        PxBoxGeometry m_Box;
        PxSphereGeometry m_Sphere;
        PxCapsuleGeometry m_Capsule;
        PxConvexMeshGeometry m_Convex;
        PxTriangleMeshGeometry m_Triangles;
        PxHeightFieldGeometry m_HeightField;
    };
};
} // namespace physx
