/*
 * Gives colliders their Box2D fixtures and replaces these when settings, hierarchy or transforms
 * change. A derived class supplies local corners in CreateShape; BuildPolygonFixture picks a body,
 * maps the corners into its space, checks them and creates the fixture. Changes mostly pass
 * through Recreate, which destroys before it creates and decides whether contact pairs count as
 * recreated or gone. The fixture list is shared state: its world generation tells whether the
 * pointers may still be used, and the stored matrix and scale tell whether a transform change
 * matters.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <cmath>

namespace
{
constexpr TransferMetaFlags kCollider2DVectorFlags = 0x200000;
// Compared with squared distances, so changes up to about 1e-5 units are ignored.
constexpr float kCollider2DChangeSlack = 1e-10f;
constexpr float kShapeMatrixSlack = 1e-5f;
constexpr int kMaxPolygon2DPoints = 8;
// The square of 0.0025: points closer than that count as one.
constexpr float kWeldDistanceSquared = 6.25e-6f;
constexpr float kMinEdgeLengthSquared = 1.4210855e-14f;
constexpr float kMinPolygonArea = 1.1920929e-7f;

float SquaredDistance2D(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Positive when b lies to the left of the line from origin to a, negative to the right, zero when
// the three are in line.
float Cross2D(const Vector2f& origin, const Vector2f& a, const Vector2f& b)
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

bool IsFiniteVector2D(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

// Works out the convex hull and refuses input that leaves no real polygon, so b2PolygonShape::Set
// is not given points it cannot handle. The points may come in any order. (0,0), (1,0), (1,1),
// (0,0.001) passes: the last point merges with the first and a triangle remains.
bool IsValidPolygon2D(const Vector2f* points, int count)
{
    if (count < 3 || count > kMaxPolygon2DPoints)
        return false;
    Vector2f kept[kMaxPolygon2DPoints];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!IsFiniteVector2D(points[i]))
            return false;
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j)
            unique = SquaredDistance2D(points[i], kept[j]) >= kWeldDistanceSquared;
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // Gift wrapping from the rightmost point (the lower one on a tie).
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
    {
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    }
    int hull[kMaxPolygon2DPoints];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        hull[hullCount++] = current;
        int candidate = 0;
        for (int j = 1; j < keptCount; ++j)
        {
            // The search starts at index 0, which may be the current point itself; it has to be
            // replaced before a cross product means anything.
            if (candidate == current)
            {
                candidate = j;
                continue;
            }
            const float cross = Cross2D(kept[current], kept[candidate], kept[j]);
            // Taking the point farthest to the right leaves all others on the left, so the hull
            // runs counter-clockwise. Among points in line the farthest wins, which drops those in
            // the middle of an edge.
            if (cross < 0.0f)
                candidate = j;
            else if (cross == 0.0f && SquaredDistance2D(kept[current], kept[j]) >
                                          SquaredDistance2D(kept[current], kept[candidate]))
                candidate = j;
        }
        current = candidate;
        // Normally the walk ends back at the start. The count limit keeps hull within its array if
        // rounding stops it from closing.
        if (candidate == start || hullCount == kMaxPolygon2DPoints)
            break;
    }
    // Points on one line end here: (0,0), (1,0), (2,0) give a hull of only the two end points.
    if (hullCount < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        if (SquaredDistance2D(a, b) <= kMinEdgeLengthSquared)
            return false;
        // The shoelace sum. The hull is counter-clockwise, so the area is positive even when a
        // negative scale mirrored the input.
        area += a.x * b.y - a.y * b.x;
    }
    area *= 0.5f;
    return std::isfinite(area) && area > kMinPolygonArea;
}

// Looks on the object itself first and then up through its parents, so the nearest active body
// wins. A body on an inactive object or the excluded one is passed over and the search goes on
// above it.
Rigidbody2D* FindAttachedRigidbody2D(Orvix::GameObject& gameObject, const Rigidbody2D* excluded)
{
    for (Transform* transform = gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        Orvix::GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        auto* body = static_cast<Rigidbody2D*>(owner->QueryComponentExactClassID(Rigidbody2D::kClassID));
        if (body != nullptr && body != excluded && owner->IsActive())
            return body;
    }
    return nullptr;
}

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    // Harmless after Deactivate or PrepareForDelete: the list is already empty then and only the
    // matrix is reset.
    DestroyShapes(false);
}

template <class TransferFunction> void Collider2D::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    // Pads after the two bools so that the vector starts aligned in the stream; the order of these
    // calls is the stored layout.
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset", kCollider2DVectorFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Collider2D, Behaviour)

void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Material = PhysicsMaterial2DReference();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A NaN or infinite offset would spoil every corner, and the collider would get no fixture.
    if (!IsFiniteVector2D(m_Offset))
        m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Other modes leave the fixtures as they are. Only bit 0x10 keeps the contact pairs.
    if (mode == 0 || (mode & 0x04) != 0 || (mode & 0x10) != 0)
        Recreate((mode & 0x10) != 0, nullptr);
}

void Collider2D::Deactivate(int mode)
{
    Behaviour::Deactivate(mode);
    DestroyShapes(false);
    // Comes after DestroyShapes, which still marks this collider's pairs in the same listener.
    if (ContactFilter2D* container = ContactFilter2D::Get())
        container->GetListener().ForgetCollider(*this);
}

void Collider2D::PrepareForDelete()
{
    DestroyShapes(false);
    Behaviour::PrepareForDelete();
}

void Collider2D::AddToManager()
{
    // OnAfterLoad may have built the fixtures already; a second set would double the shape and its
    // mass.
    if (m_Fixtures.empty())
        CreateShape(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyShapes(false);
}

// The common path for a rebuild. An inactive object or a disabled collider ends with no fixtures
// and its pairs marked as gone, whatever keepContacts says. The excluded body is one the new
// fixture must not attach to.
void Collider2D::Recreate(bool keepContacts, Rigidbody2D* excluded)
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        DestroyShapes(false);
        return;
    }
    DestroyShapes(GetEnabled() && keepContacts);
    if (GetEnabled())
        CreateShape(excluded);
}

void Collider2D::DestroyShapes(bool keepContacts)
{
    if (!m_Fixtures.empty())
    {
        // The pairs are marked before the fixtures go, because destroying a fixture ends its
        // contacts and the listener is called while that happens.
        if (ContactFilter2D* container = ContactFilter2D::Get())
            container->GetListener().MarkColliderPairs(*this, keepContacts ? Collision2DRecord::kRecreated
                                                                           : Collision2DRecord::kGone);
        // Fixtures of an earlier world were freed with it. Their pointers must not be followed
        // then, only dropped from the list.
        if (IsPhysics2DObjectLive(m_FixtureGeneration))
        {
            // Fetched before the loop, since no fixture is left to ask afterwards. The mass is
            // updated once, after the last fixture is gone.
            b2Body* body = m_Fixtures.front()->GetBody();
            for (b2Fixture* fixture : m_Fixtures)
                fixture->GetBody()->DestroyFixture(fixture);
            auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
            if (rigidbody != nullptr && body->GetType() != b2_staticBody)
                rigidbody->UpdateMass();
        }
        m_Fixtures.clear();
    }
    m_ShapeMatrix.SetIdentity();
}

// Finds the body to attach to and the matrix from collider space to body space. Unlike
// FindAttachedRigidbody2D it also requires the candidate to have a Box2D body. Returns false when
// there is no Transform, or neither a rigidbody nor a ground body.
bool Collider2D::ChooseBody(Rigidbody2D* excluded, BodyChoice& choice) const
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return false;
    Rigidbody2D* rigidbody = nullptr;
    for (Transform* current = transform; current != nullptr && rigidbody == nullptr; current = current->GetParent())
    {
        Orvix::GameObject* owner = current->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        auto* candidate = static_cast<Rigidbody2D*>(owner->QueryComponentExactClassID(Rigidbody2D::kClassID));
        if (candidate != nullptr && candidate != excluded && owner->IsActive() && candidate->GetBody() != nullptr)
            rigidbody = candidate;
    }
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    choice.rigidbody = rigidbody;
    // Without a rigidbody the shape goes on the shared ground body, with its vertices in world
    // space. Moving such a collider therefore changes the matrix and leads to a rebuild.
    if (rigidbody == nullptr)
    {
        choice.body = GetPhysics2DGroundBody();
        choice.shapeMatrix = localToWorld;
        choice.bodyScale = Vector3f(1.0f, 1.0f, 1.0f);
        return choice.body != nullptr;
    }
    choice.body = rigidbody->GetBody();
    Transform* bodyTransform = rigidbody->GetTransformPtr();
    choice.bodyScale = bodyTransform->GetLocalScale();
    Matrix4x4f unturn;
    if (bodyTransform == transform)
    {
        // The body carries the turn about z; the rest stays in the shape.
        Matrix4x4f turnAndScale = localToWorld;
        // The position belongs to the body, so it is taken out here. For an object at (5,3),
        // turned 90 degrees and scaled (2,1), the local point (1,0) becomes (0,2) and, turned
        // back, (2,0): only the scale is left.
        turnAndScale.Get(0, 3) = turnAndScale.Get(1, 3) = turnAndScale.Get(2, 3) = 0.0f;
        unturn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), RotationAboutZ(-ZAngleOf(transform->GetRotation())));
        MulMatrix4x4(unturn, turnAndScale, choice.shapeMatrix);
    }
    else
    {
        // For a collider below the body, the body's position and z turn are undone but not its
        // scale, which stays in the vertices. With an unturned body at (10,0) and the collider at
        // (13,0), the local origin lands at (3,0).
        unturn.SetInverseTR(bodyTransform->GetPosition(), RotationAboutZ(ZAngleOf(bodyTransform->GetRotation())));
        MulMatrix4x4(unturn, localToWorld, choice.shapeMatrix);
    }
    return true;
}

// Adds one fixture from corners in collider space and records what it was built from. Each early
// return leaves the list and the stored matrix unchanged.
void Collider2D::BuildPolygonFixture(const Vector2f* points, int count, Rigidbody2D* excluded)
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || count > b2_maxPolygonVertices)
        return;
    BodyChoice choice;
    if (!ChooseBody(excluded, choice))
        return;
    Vector2f corners[b2_maxPolygonVertices];
    b2Vec2 vertices[b2_maxPolygonVertices];
    for (int i = 0; i < count; ++i)
    {
        // The corners are flattened: a tilt out of the plane shortens the polygon, and one seen
        // edge-on fails the check below.
        const Vector3f point = choice.shapeMatrix.MultiplyPoint3(Vector3f(points[i].x, points[i].y, 0.0f));
        corners[i] = Vector2f(point.x, point.y);
        vertices[i].Set(point.x, point.y);
    }
    // A degenerate polygon makes no fixture; the next change tries again.
    if (!IsValidPolygon2D(corners, count) || !GetEnabled())
        return;
    const Physics2DTuning& tuning = GetPhysics2DTuning();
    b2PolygonShape shape;
    shape.Set(vertices, count);
    // Set after shape.Set, which resets nothing later; the shape is a local because CreateFixture
    // makes its own copy.
    shape.m_radius = tuning.polygonRadius;
    b2FixtureDef definition;
    definition.shape = &shape;
    // With a density of 1 a fixture's mass equals its area.
    definition.density = 1.0f;
    // No 2D material class exists: the built-in friction and bounce apply.
    definition.friction = 0.4f;
    definition.restitution = 0.0f;
    definition.isSensor = m_IsTrigger;
    definition.filter.categoryBits = 1;
    definition.filter.maskBits = 0xFFFF;
    definition.filter.groupIndex = 0;
    // Lets code that holds only a fixture find its collider. The pointer must not outlive the
    // collider, so the destructor destroys the fixtures.
    definition.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
    m_Fixtures.push_back(choice.body->CreateFixture(&definition));
    // Stored together with the pointer, so that DestroyShapes can tell whether the fixture's world
    // still exists.
    m_FixtureGeneration = GetPhysics2DWorldGeneration();
    // The matrix and scale are what OnTransformChanged compares with later.
    m_ShapeMatrix = choice.shapeMatrix;
    m_BodyScale = choice.bodyScale;
    if (choice.rigidbody != nullptr)
        choice.rigidbody->UpdateMass();
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // Recreating with contacts kept marks the pairs as recreated, not gone.
    Recreate(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    // Written as a negated comparison so that a NaN offset, for which it is false, is ignored too.
    if (!(SquaredDistance2D(offset, m_Offset) > kCollider2DChangeSlack))
        return;
    m_Offset = offset;
    Recreate(true, nullptr);
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures.front()->GetBody();
}

// A static body gives null, which covers the ground body as well as a rigidbody whose Box2D body
// is static.
Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    b2Body* body = GetBody();
    if (body == nullptr || body->GetType() == b2_staticBody)
        return nullptr;
    return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
}

// The point is in world space. Fixtures are tested where their body is now, not where the
// Transform is.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

// Rebuilds only when the shape differs in body space. A collider on the body's own object keeps
// the same matrix while it moves or turns about z, so ordinary motion does not replace its
// fixtures.
void Collider2D::OnTransformChanged(int changeMask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!IsAddedToManager() || (manager != nullptr && !manager->CollidersFollowTransforms()))
        return;
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // With bit 0x20 set, the nearest body is looked up again; if it is another one, the fixtures
    // have to move there even when the matrix would be equal.
    if ((changeMask & 0x20) != 0 && FindAttachedRigidbody2D(*gameObject, nullptr) != GetAttachedRigidbody())
    {
        Recreate(true, nullptr);
        return;
    }
    BodyChoice choice;
    if (!ChooseBody(nullptr, choice))
        return;
    const Vector3f scaleChange = choice.bodyScale - m_BodyScale;
    // Without fixtures nothing counts as the same, so a shape refused earlier gets another try.
    bool same = !m_Fixtures.empty() && Dot(scaleChange, scaleChange) <= kCollider2DChangeSlack;
    for (int i = 0; i < 16 && same; ++i)
        same = std::fabs(choice.shapeMatrix[i] - m_ShapeMatrix[i]) <= kShapeMatrixSlack;
    if (same)
        return;
    // A difference alone is not enough: at least one of these three bits must be set as well.
    if ((changeMask & (0x08 | 0x01 | 0x02)) != 0)
        Recreate(true, nullptr);
}

void Collider2D::OnLayersChanged()
{
    // The filter bits are the same for every layer, so they need no update; Refilter makes Box2D
    // ask again whether existing contacts should collide.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
}

BoxCollider2D::BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode)
{
}

template <class TransferFunction> void BoxCollider2D::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Version 1 kept the offset under the box's own name.
    if (transfer.IsOldVersion(1))
    {
        // Starts from the present offset, so a stream without the field leaves it unchanged.
        Vector2f center = m_Offset;
        transfer.Transfer(center, "m_Center", kCollider2DVectorFlags);
        m_Offset = IsFiniteVector2D(center) ? center : Vector2f(0.0f, 0.0f);
    }
    transfer.Transfer(m_Size, "m_Size", kCollider2DVectorFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(BoxCollider2D, Collider2D)

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // One bad component resets both. Finite sizes are only raised to kMinSize, so zero and
    // negative values cannot give a flat or mirrored box.
    if (!IsFiniteVector2D(m_Size))
    {
        m_Size = Vector2f(1.0f, 1.0f);
        return;
    }
    m_Size.x = m_Size.x > kMinSize ? m_Size.x : kMinSize;
    m_Size.y = m_Size.y > kMinSize ? m_Size.y : kMinSize;
}

void BoxCollider2D::ResetAndNotify()
{
    Collider2D::ResetAndNotify();
    AABB bounds;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    // Without renderer bounds the values set by the base call stay.
    if (gameObject == nullptr || !GetRendererLocalBounds(*gameObject, bounds))
        return;
    // Extents are half sizes: (0.5, 1) gives a box of 1 by 2.
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void BoxCollider2D::CreateShape(Rigidbody2D* excluded)
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    const float halfWidth = m_Size.x * 0.5f;
    const float halfHeight = m_Size.y * 0.5f;
    // Counter-clockwise from the lower left, in collider space. Offset (1,0) and size (2,4) give
    // (0,-2), (2,-2), (2,2), (0,2).
    const Vector2f corners[4] = {
        Vector2f(m_Offset.x - halfWidth, m_Offset.y - halfHeight),
        Vector2f(m_Offset.x + halfWidth, m_Offset.y - halfHeight),
        Vector2f(m_Offset.x + halfWidth, m_Offset.y + halfHeight),
        Vector2f(m_Offset.x - halfWidth, m_Offset.y + halfHeight),
    };
    BuildPolygonFixture(corners, 4, excluded);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // Compares the size before clamping. A NaN component makes the comparison false and the call
    // is ignored.
    if (!(SquaredDistance2D(size, m_Size) > kCollider2DChangeSlack))
        return;
    m_Size = Vector2f(size.x > kMinSize ? size.x : kMinSize, size.y > kMinSize ? size.y : kMinSize);
    Recreate(true, nullptr);
}
