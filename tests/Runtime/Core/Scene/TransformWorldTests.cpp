/*
 * Checks how a chain of transforms turns local positions, rotations and scales into world values
 * and matrices, and how changes travel down to descendants. Setters record what changed in a bit
 * mask, and a TestComponent on the object turns each announcement into a string such as
 * "OnTransformChanged:t:3", which the tests read back through Events(). In those masks 1 stands
 * for position, 2 for rotation, 8 for scale and 256 for a change inherited from an ancestor.
 * Immediate setters announce at once, while the Deferred ones leave their bits pending until a
 * flush or a later immediate change. Event tests therefore clear the list just before the step
 * they measure.
 */
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "SceneTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
class TransformWorldTest : public SceneTest
{
protected:
    // A root with a TestComponent listening, flushed of its creation changes.
    Transform& MakeListening(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeGameObject(name, parent);
        // The component goes on before the flush, so bits left pending by creation are used up
        // here and cannot be mixed into the first mask a test expects. Callers still clear
        // Events() afterwards, since the flush itself may be heard.
        AddComponent<TestComponent>(gameObject);
        TransformOf(gameObject).FlushPendingChanges();
        return TransformOf(gameObject);
    }
};

// Comparing whole lists pins the number, order and masks of the events together, so an extra or
// repeated announcement fails as surely as a missing one.
typedef std::vector<std::string> Strings;

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The tolerance has no default because the tests need very different ones: 0 to prove that a
// cached matrix is untouched, 1e-3 after forty multiplied levels.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}
} // namespace

TEST_F(TransformWorldTest, ScaledParentScalesChildPositions)
{
    Transform& parent = TransformOf(MakeGameObject("parent"));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& child = TransformOf(MakeGameObject("child", &parent));
    child.SetLocalPosition(Vector3f(1, 0, 0));

    EXPECT_EQ(Vector3f(2, 0, 0), child.GetPosition());
    // The inverse divides by the scale: the world point 2 becomes local 1, undoing the line above.
    EXPECT_EQ(Vector3f(1, 0, 0), parent.InverseTransformPoint(Vector3f(2, 0, 0)));
    ExpectVectorNear(Vector3f(2, 0, 0), child.GetLocalToWorldMatrix().MultiplyPoint3(Vector3f()));
    ExpectVectorNear(Vector3f(2, 2, 2), child.GetWorldScaleLossy());
}

// A scale this close to one is classified as unit, so the matrix is built without it and element 0
// is exactly 1. Position queries walk the local values instead and still multiply by 1.00005, so
// the two paths differ slightly by design of this test.
TEST_F(TransformWorldTest, NearUnitScaleIsLeftOutOfMatricesOnly)
{
    Transform& parent = TransformOf(MakeGameObject("parent"));
    parent.SetLocalScale(Vector3f(1.00005f, 1, 1));
    Transform& child = TransformOf(MakeGameObject("child", &parent));
    child.SetLocalPosition(Vector3f(1, 0, 0));

    EXPECT_EQ(kTransformScaleUnit, parent.GetScaleType());
    EXPECT_EQ(1.0f, parent.GetLocalToWorldMatrix()[0]);
    EXPECT_EQ(1.00005f, child.GetPosition().x);
}

TEST_F(TransformWorldTest, ScaleClassification)
{
    struct Case
    {
        Vector3f scale;
        int type;
    };
    // Type 6 is the non-uniform type 2 with a mirrored bit of 4 added. An odd number of negative
    // axes mirrors, an even number does not: (-1, -1, 1) gives 2, while (-1, -1, -1) gives 6
    // although its axes are all equal.
    const Case cases[] = {
        {{1, 1, 1}, 0},  {{1.00005f, 1, 1}, 0}, {{2, 2, 2}, 1},   {{1, 2, 1}, 2},
        {{-1, 1, 1}, 6}, {{-1, -1, -1}, 6},     {{-1, -1, 1}, 2}, {{0.5f, 0.5f, 0.5f}, 1},
    };
    Transform& transform = TransformOf(MakeGameObject("t"));
    for (const Case& entry : cases)
    {
        transform.SetLocalScale(entry.scale);
        EXPECT_EQ(entry.type, transform.GetScaleType())
            << entry.scale.x << " " << entry.scale.y << " " << entry.scale.z;
    }
}

TEST_F(TransformWorldTest, MatrixTypeCountsMirroredLinksByParity)
{
    Transform& a = TransformOf(MakeGameObject("a"));
    Transform& b = TransformOf(MakeGameObject("b", &a));
    Transform& c = TransformOf(MakeGameObject("c", &b));
    a.SetLocalScale(Vector3f(-1, 1, 1));
    b.SetLocalScale(Vector3f(1, 1, -1));
    Matrix4x4f matrix;
    EXPECT_EQ(kTransformScaleNonUniform, b.GetLocalToWorldMatrixAndType(matrix));
    // Two mirrored links cancel out, and c adds only a unit scale, so its result is the same as
    // b's.
    EXPECT_EQ(kTransformScaleNonUniform, c.GetLocalToWorldMatrixAndType(matrix));

    // Now only a is mirrored, so the parity is odd again and the mirrored type comes back.
    b.SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(kTransformScaleNonUniformMirrored, c.GetLocalToWorldMatrixAndType(matrix))
        << "uniform bit dropped beside the non-uniform one";
    a.SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(kTransformScaleUniform, c.GetLocalToWorldMatrixAndType(matrix));
}

TEST_F(TransformWorldTest, ChangesReachDescendantsAsInherited)
{
    Transform& parent = MakeListening("parent");
    Transform& child = MakeListening("child", &parent);
    Transform& grandchild = MakeListening("grandchild", &child);
    // Leaves the rotation bit (2) pending on the parent without an announcement. The position
    // change below (1) carries it along, giving 3 for the parent and 3 + 256 = 259 for both
    // descendants.
    parent.SetLocalRotationDeferred(Quaternionf(0, 0, 1, 0));
    Events().clear();

    parent.SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(Strings({"OnTransformChanged:parent:3", "OnTransformChanged:child:259",
                       "OnTransformChanged:grandchild:259"}),
              Events());

    // A descendant with its own pending change hears it without the inherited bit.
    child.SetLocalScaleDeferred(Vector3f(2, 2, 2));
    Events().clear();
    // The parent has nothing pending now and announces 1. The child merges that with its own scale
    // bit, 1 + 8 = 9, and the grandchild inherits the merged mask, 9 + 256 = 265.
    parent.SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(Strings({"OnTransformChanged:parent:1", "OnTransformChanged:child:9",
                       "OnTransformChanged:grandchild:265"}),
              Events());
    // The grandchild heard its mask during the parent's call, so nothing may stay pending that a
    // later flush would announce twice.
    EXPECT_EQ(0, grandchild.GetPendingChangeMask());
}

// Neither object has a TestComponent, so no event is expected. The changed flags and the matrix
// cache must be updated all the same, or the child would return a stale matrix.
TEST_F(TransformWorldTest, UnheardChangesStillInvalidateTheSubtree)
{
    Transform& parent = TransformOf(MakeGameObject("parent"));
    Transform& child = TransformOf(MakeGameObject("child", &parent));
    parent.FlushPendingChanges();
    // Fills the child's cache first; without this the later check for an invalid cache could pass
    // without anything having been invalidated.
    child.GetLocalToWorldMatrix();
    child.SetHasChanged(false);
    parent.SetHasChanged(false);
    Events().clear();

    parent.SetLocalPosition(Vector3f(0, 5, 0));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(parent.GetHasChanged());
    EXPECT_TRUE(child.GetHasChanged());
    EXPECT_FALSE(child.IsMatrixCacheValid());
    ExpectVectorNear(Vector3f(0, 5, 0), child.GetLocalToWorldMatrix().MultiplyPoint3(Vector3f()));
}

TEST_F(TransformWorldTest, DeepChainsCacheTheLowestLinksAndOneIterativeAncestor)
{
    std::vector<Transform*> chain;
    Transform* parent = nullptr;
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "n" + std::to_string(i);
        parent = &TransformOf(MakeGameObject(name.c_str(), parent));
        // Offsets, angles and scales repeat with different periods (3, 4 and 5), so neighbouring
        // links differ and a skipped or swapped level shows up in the product.
        parent->SetLocalPosition(Vector3f(1.0f, 0.5f * static_cast<float>(i % 3), 0.0f));
        parent->SetLocalEulerAngles(Vector3f(0, 10.0f, 5.0f * static_cast<float>(i % 4)));
        if (i % 5 == 0)
            parent->SetLocalScale(Vector3f(1.1f, 0.9f, 1.0f));
        chain.push_back(parent);
    }
    // Starts with no valid matrix in the chain, because the check below counts which levels a
    // single read of the deepest link fills.
    chain.front()->InvalidateHierarchyCaches();

    // The product of the local matrices from the root down, level by level.
    std::vector<Matrix4x4f> products;
    Matrix4x4f product;
    product.SetIdentity();
    for (Transform* transform : chain)
    {
        Matrix4x4f local;
        local.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                     transform->GetLocalScale());
        // The product of the ancestors is the left operand and is also the output, so the
        // multiplication has to cope with writing over its own input.
        MultiplyMatrices3x4(product, local, product);
        products.push_back(product);
    }
    // This read of level 39 is the one that fills the caches. The validity loop must run before
    // anything asks an upper level for its matrix, as chain[7] is asked afterwards.
    ExpectMatrixNear(products[39], chain.back()->GetLocalToWorldMatrix(), 1e-3f);
    ExpectVectorNear(chain.back()->GetPosition(),
                     chain.back()->GetLocalToWorldMatrix().MultiplyPoint3(Vector3f()), 1e-3f);

    // Levels 9..39 are the chain of 31, level 8 the ancestor computed
    // iteratively; levels 0..7 stay invalid.
    for (int level = 0; level < 40; ++level)
        EXPECT_EQ(level >= 8, chain[level]->IsMatrixCacheValid()) << "level " << level;

    // The upper links are computed on demand later.
    ExpectMatrixNear(products[7], chain[7]->GetLocalToWorldMatrix(), 1e-4f);
    // Reading level 7 needs only eight links, few enough for all of them to be cached, up to the
    // root.
    EXPECT_TRUE(chain[0]->IsMatrixCacheValid());
}

TEST_F(TransformWorldTest, DeferredChangesWaitForTheFlush)
{
    Transform& transform = MakeListening("t");
    // Taken as a copy, so it keeps the old values for the comparison after the deferred change.
    const Matrix4x4f before = transform.GetLocalToWorldMatrix();
    Events().clear();

    // Deferred setters ignore tiny differences: 5e-6 leaves both value and mask alone, while 2e-5
    // below is taken.
    transform.SetLocalPositionDeferred(Vector3f(5e-6f, 0, 0));
    EXPECT_EQ(0, transform.GetPendingChangeMask());
    EXPECT_EQ(Vector3f(0, 0, 0), transform.GetLocalPosition());

    transform.SetLocalPositionDeferred(Vector3f(2e-5f, 0, 0));
    EXPECT_EQ(kTransformChangePosition, transform.GetPendingChangeMask());
    EXPECT_EQ(2e-5f, transform.GetPosition().x) << "world queries see it at once";
    // The cached matrix stays exactly as it was until the flush, even though GetPosition() already
    // returns the new value.
    ExpectMatrixNear(before, transform.GetLocalToWorldMatrix(), 0.0f);

    const Quaternionf current = transform.GetLocalRotation();
    transform.SetLocalRotationDeferred(-current);
    EXPECT_EQ(current, transform.GetLocalRotation()) << "q and -q are one rotation";
    EXPECT_TRUE(Events().empty());

    transform.FlushPendingChanges();
    EXPECT_EQ(Strings({"OnTransformChanged:t:1"}), Events());
    // Element 12 is the x translation, so the flush has also renewed the matrix.
    EXPECT_EQ(2e-5f, transform.GetLocalToWorldMatrix()[12]);
}

TEST_F(TransformWorldTest, RotatingAroundAZeroAxisDoesNothing)
{
    Transform& transform = MakeListening("t");
    Events().clear();
    transform.RotateAroundWorldAxis(Vector3f(0, 0, 0), 1.0f);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), transform.GetLocalRotation());

    // The axis has length 2 and the angle is in radians, so it must be normalised for this to be a
    // plain quarter turn about y, which takes +x to -z.
    transform.RotateAroundWorldAxis(Vector3f(0, 2, 0), 3.14159265f / 2.0f);
    EXPECT_EQ(Strings({"OnTransformChanged:t:2"}), Events());
    ExpectVectorNear(Vector3f(0, 0, -1), transform.TransformDirection(Vector3f(1, 0, 0)));
}

TEST_F(TransformWorldTest, WorldSettersRoundTripThroughAParent)
{
    Transform& parent = TransformOf(MakeGameObject("parent"));
    parent.SetLocalPosition(Vector3f(3, -2, 1));
    parent.SetLocalEulerAngles(Vector3f(30, 45, 60));
    // A rotated parent with unequal scales makes the setters undo rotation and scale in the right
    // order; a plain parent would hide a mistake.
    parent.SetLocalScale(Vector3f(2, 1, 0.5f));
    Transform& child = MakeListening("child", &parent);
    Events().clear();

    child.SetPosition(Vector3f(1, 2, 3));
    ExpectVectorNear(Vector3f(1, 2, 3), child.GetPosition());
    const Quaternionf wanted = QuaternionFromEuler(Vector3f(0.3f, 0.2f, 0.1f));
    child.SetRotationNormalized(wanted);
    // The absolute value accepts either sign of the quaternion, as both describe the same
    // rotation.
    EXPECT_NEAR(1.0f, std::fabs(Dot(wanted, child.GetRotation())), 1e-5f);
    EXPECT_EQ(Strings({"OnTransformChanged:child:1", "OnTransformChanged:child:2"}), Events());

    Events().clear();
    child.SetPositionAndRotation(Vector3f(-1, 0, 4), Quaternionf(0, 0, 0, 1));
    // Setting both together gives one event with 1 + 2 = 3, not one event for each part.
    EXPECT_EQ(Strings({"OnTransformChanged:child:3"}), Events());
    ExpectVectorNear(Vector3f(-1, 0, 4), child.GetPosition());

    const Vector3f local(0.5f, -1, 2);
    ExpectVectorNear(local, child.InverseTransformPoint(child.TransformPoint(local)));
    // TransformPoint() and the matrix reach the world point by separate routes and have to agree.
    ExpectVectorNear(child.TransformPoint(local),
                     child.GetLocalToWorldMatrix().MultiplyPoint3(local));
    ExpectVectorNear(local,
                     child.GetWorldToLocalMatrix().MultiplyPoint3(child.TransformPoint(local)));
    ExpectVectorNear(Vector3f(0, 1, 0),
                     child.InverseTransformDirection(child.TransformDirection(Vector3f(0, 1, 0))));

    // Moves the child so that the given local point, not its origin, lands on the target.
    child.MoveLocalPointTo(Vector3f(7, 7, 7), local);
    ExpectVectorNear(Vector3f(7, 7, 7), child.TransformPoint(local));
}

// Unlike the deferred setters, these skip an announcement only when the value is exactly equal. A
// scale change announces 11 (1 + 2 + 8) even when set alone, whereas the combined setter announces
// 3 when the scale stays the same.
TEST_F(TransformWorldTest, LocalSettersCompareExactlyAndAnnounceTheirMask)
{
    Transform& transform = MakeListening("t");
    Events().clear();
    transform.SetLocalPosition(Vector3f(0, 0, 0));
    transform.SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(Events().empty());

    transform.SetLocalScale(Vector3f(1, 2, 1));
    // The scale equals the one just set, so the mask is 3. The quaternion of length 2 is stored as
    // the identity, and the next call passes that identity with a new scale and announces 11.
    transform.SetLocalPositionRotationScale(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 2),
                                            Vector3f(1, 2, 1));
    transform.SetLocalPositionRotationScale(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1),
                                            Vector3f(3, 3, 3));
    EXPECT_EQ(
        Strings({"OnTransformChanged:t:11", "OnTransformChanged:t:3", "OnTransformChanged:t:11"}),
        Events());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), transform.GetLocalRotation()) << "normalised";

    transform.SetLocalEulerAngles(Vector3f(10, 20, 30));
    const Vector3f degrees = transform.GetLocalEulerAngles();
    ExpectVectorNear(Vector3f(10, 20, 30), degrees, 1e-3f);
}
