// Collider2D (class 53, abstract) and BoxCollider2D (class 61): a shape in
// the 2D world. The base holds material, trigger switch and offset and the
// library fixtures that stand for the collider; it chooses the body that
// carries them (the nearest active 2D rigid body, else the world's ground
// body), bakes the Transforms into the shape's points, and rebuilds the
// fixtures when something they depend on changes. Main thread.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <vector>

class b2Body;
class b2Fixture;
class Rigidbody2D;

class Collider2D : public Behaviour
{
public:
    static constexpr int kClassID = 53;

    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;
    void PrepareForDelete() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Builds the fixtures on the chosen body, skipping the excluded one.
    virtual void CreateShape(Rigidbody2D* excluded) = 0;

    void Recreate(bool keepContacts, Rigidbody2D* excluded);
    void DestroyShapes(bool keepContacts);
    void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetOffset(const Vector2f& offset);
    const Vector2f& GetOffset() const { return m_Offset; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    const PhysicsMaterial2DReference& GetMaterial() const { return m_Material; }
    Rigidbody2D* GetAttachedRigidbody() const;
    b2Body* GetBody() const;
    bool OverlapPoint(const Vector2f& point) const;
    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    void OnTransformChanged(int changeMask);
    void OnLayersChanged();

    // The body that carries the fixtures and the matrix from collider space
    // into that body's space; rigidbody is null for the ground body.
    struct BodyChoice
    {
        b2Body* body = nullptr;
        Rigidbody2D* rigidbody = nullptr;
        Matrix4x4f shapeMatrix;
        Vector3f bodyScale = Vector3f(1.0f, 1.0f, 1.0f);
    };
    bool ChooseBody(Rigidbody2D* excluded, BodyChoice& choice) const;

protected:
    // The points (collider space) through the shape matrix, checked, as one
    // polygon fixture; no fixture for a degenerate polygon.
    void BuildPolygonFixture(const Vector2f* points, int count, Rigidbody2D* excluded);

    PhysicsMaterial2DReference m_Material;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);

    std::vector<b2Fixture*> m_Fixtures;
    unsigned m_FixtureGeneration = 0;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale = Vector3f(1.0f, 1.0f, 1.0f);
};

class BoxCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = 61;
    static constexpr float kMinSize = 0.0001f;

    BoxCollider2D(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void CheckConsistency() override;
    void Reset() override;
    // Fitted to the renderer's local bounds when there is a renderer.
    void ResetAndNotify() override;
    void CreateShape(Rigidbody2D* excluded) override;

    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }

private:
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
};

// The Rigidbody2D (exact class) of the GameObject or its nearest ancestor
// whose GameObject is active, skipping the excluded one; null when none.
Rigidbody2D* FindAttachedRigidbody2D(Orvix::GameObject& gameObject, const Rigidbody2D* excluded);

// Whether the library accepts the points as a polygon: 3 to 8 points, at
// least 3 after welding, a hull of 3 or more with no tiny edge and a finite
// positive area.
bool IsValidPolygon2D(const Vector2f* points, int count);
