// Cooked convex and triangle meshes: their arrays, the simulation library's
// collision data built over them, and the ray casts the queries use. Counted
// by their creator and by every shape that uses them. Main thread; the
// stepping thread reads them during a step.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/geometry/PxConvexMesh.h"
#include "Platform/PhysX/geometry/PxTriangleMesh.h"

class btBvhTriangleMeshShape;
class btCollisionShape;
class btTriangleIndexVertexArray;

namespace physx
{
class PxGeometry;
class PxInputStream;
class PxMeshScale;

namespace impl
{
class PhysicsImpl;

// One ray hit on a mesh, in the frame of the shape (scale applied).
struct MeshRayHit
{
    PxReal distance = 0.0f;
    PxVec3 normal;
    PxU32 faceIndex = 0xFFFFFFFFu;
    PxReal u = 0.0f;
    PxReal v = 0.0f;
};

// The reference counting the meshes and height fields share.
class MeshReferences
{
public:
    void AddReference() { ++m_References; }
    // True when that was the last reference.
    bool RemoveReference() { return --m_References == 0; }
    PxU32 Count() const { return m_References; }
    // The creator's release: true when it drops the creator's reference,
    // false, reported, when the creator released before.
    bool ReleaseByUser(const char* kind)
    {
        if (m_ReleasedByUser)
        {
            PXI_REPORT(eINVALID_OPERATION, "%s::release: released twice", kind);
            return false;
        }
        m_ReleasedByUser = true;
        return true;
    }
    // The physics object's release at its end: true when the creator's
    // reference is still there to drop.
    bool ReleaseForPhysics()
    {
        if (m_ReleasedByUser)
            return false;
        m_ReleasedByUser = true;
        return true;
    }
    bool m_ReleasedByUser = false;

private:
    PxU32 m_References = 1;
};

class TriangleMeshImpl final : public PxTriangleMesh
{
public:
    explicit TriangleMeshImpl(PhysicsImpl& physics);
    ~TriangleMeshImpl();
    // Reads the cooked form (after the magic) and builds the tree; false
    // with a report when the bytes do not add up.
    bool Read(PxInputStream& stream);

    void release() override;
    PxU32 getReferenceCount() const override { return m_References.Count(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    PxU32 getNbTriangles() const override { return static_cast<PxU32>(m_Remap.size()); }
    const void* getTriangles() const override;
    PxTriangleMeshFlags getTriangleMeshFlags() const override;
    const PxU32* getTrianglesRemap() const override { return m_Remap.data(); }
    PxBounds3 getLocalBounds() const override { return m_Bounds; }

    void AddReference() { m_References.AddReference(); }
    void RemoveReference();
    void ReleaseForPhysics();
    btBvhTriangleMeshShape* CollisionShape() const { return m_Shape; }
    // The closest hit of the ray (shape frame, unit direction) within
    // maxDistance; back faces count only with bothSides. The normal follows
    // the winding.
    bool Raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance, const PxMeshScale& scale,
                 bool bothSides, MeshRayHit& hit) const;
    void Triangle(PxU32 index, PxU32& a, PxU32& b, PxU32& c) const;

private:
    PhysicsImpl& m_Physics;
    MeshReferences m_References;
    Vector<PxVec3> m_Vertices;
    Vector<PxU16> m_Indices16;
    Vector<PxU32> m_Indices32;
    Vector<PxU32> m_Remap;
    PxReal m_ConvexEdgeThreshold = 0.0f;
    PxBounds3 m_Bounds;
    btTriangleIndexVertexArray* m_MeshInterface = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;
};

class ConvexMeshImpl final : public PxConvexMesh
{
public:
    explicit ConvexMeshImpl(PhysicsImpl& physics);
    ~ConvexMeshImpl();
    bool Read(PxInputStream& stream);

    void release() override;
    PxU32 getReferenceCount() const override { return m_References.Count(); }
    PxU32 getNbVertices() const override { return static_cast<PxU32>(m_Vertices.size()); }
    const PxVec3* getVertices() const override { return m_Vertices.data(); }
    const PxU8* getIndexBuffer() const override { return m_Indices.data(); }
    PxU32 getNbPolygons() const override { return static_cast<PxU32>(m_Polygons.size()); }
    bool getPolygonData(PxU32 index, PxHullPolygon& data) const override;
    PxBounds3 getLocalBounds() const override { return m_Bounds; }

    void AddReference() { m_References.AddReference(); }
    void RemoveReference();
    void ReleaseForPhysics();
    // Entry of the ray (shape frame) into the scaled hull; a ray starting
    // inside is not a hit here (the caller handles it).
    bool Raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance, const PxMeshScale& scale,
                 MeshRayHit& hit) const;
    bool Contains(const PxVec3& point, const PxMeshScale& scale) const;

private:
    PhysicsImpl& m_Physics;
    MeshReferences m_References;
    Vector<PxVec3> m_Vertices;
    Vector<PxHullPolygon> m_Polygons;
    Vector<PxU8> m_Indices;
    PxBounds3 m_Bounds;
};

// The simulation library's shape for a mesh geometry (a scaled view of the
// mesh's tree, or a hull of the scaled points); null for other types.
btCollisionShape* CreateMeshCollisionShape(const PxGeometry& geometry);
// The bounds of a mesh geometry in its shape frame.
PxBounds3 MeshGeometryLocalBounds(const PxGeometry& geometry);
// Shapes hold a reference on their mesh.
void AddMeshReference(const PxGeometry& geometry);
void RemoveMeshReference(const PxGeometry& geometry);
} // namespace impl
} // namespace physx
