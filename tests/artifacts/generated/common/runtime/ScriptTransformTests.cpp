// OrvixEngine.Transform from script code: values, hierarchy, paths, the
// managed Translate/Rotate arithmetic, and glm as the oracle for the point
// conversions and RotateAround on seeded hierarchies.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Space;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Compares component by component with an absolute tolerance, so a vector may be off by more than
// `tolerance` in length and still pass. A NaN component fails. The checks are non-fatal, so one
// call can report several axes, labelled by `what`.
void ExpectVectorNear(Vector3 expected, Vector3 actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Rotations compare by what they do to two axes (q and -q alike).
void ExpectSameRotation(Quaternion expected, Quaternion actual, float tolerance, const char* what)
{
    // Two axes are enough: a rotation carries the third to the cross product of the other two, so
    // +z needs no check. Comparing the four components instead would fail for q against -q, which
    // turn alike.
    ExpectVectorNear(expected * Vector3{1, 0, 0}, actual * Vector3{1, 0, 0}, tolerance, what);
    ExpectVectorNear(expected * Vector3{0, 1, 0}, actual * Vector3{0, 1, 0}, tolerance, what);
}

// Adds nothing to ScriptWorldTest; the empty subclass gives these tests a suite name of their own.
class ScriptTransform : public ScriptWorldTest
{
};

// Scene: root A with children B and C. Transform::Find starts at its receiver, while
// GameObject::Find starts at the roots, so the same text can give different answers.
TEST_F(ScriptTransform, PathsFindSiblingsSelfAndRootsButNotLongerNames)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B", a->get_transform());
    GameObject* c = Make("C", a->get_transform());
    Transform* bt = b->get_transform();
    // Two steps: ".." climbs from B to A, then "C" picks A's child.
    EXPECT_EQ(c->get_transform(), bt->Find(Str("../C")));
    EXPECT_EQ(bt, bt->Find(Str("")));
    EXPECT_EQ(a->get_transform(), bt->Find(Str("..")));
    // "Bx" begins with the name of the existing child B, so a match that stopped at the end of the
    // child's name would wrongly return B. "Ax/B" below tries the same with a root.
    EXPECT_EQ(nullptr, a->get_transform()->Find(Str("Bx")));
    // C stays inactive from here on; the lookup of "A/C" further down relies on it.
    c->SetActive(false);
    EXPECT_EQ(c->get_transform(), a->get_transform()->Find(Str("C")))
        << "inactive children are found from a transform";

    // The leading slash is optional, but with it the first name must be a root: "/A/B" and "A/B"
    // both reach B, while "/B" gives null.
    EXPECT_EQ(b, GameObject::Find(Str("/A/B")));
    EXPECT_EQ(b, GameObject::Find(Str("A/B")));
    EXPECT_EQ(nullptr, GameObject::Find(Str("/B"))) << "B is no root";
    EXPECT_EQ(nullptr, GameObject::Find(Str("Ax/B")));
    EXPECT_EQ(nullptr, GameObject::Find(Str("A/C"))) << "inactive GameObjects are not found by path";
    // An empty path gives null here, whereas Transform::Find above answers it with the receiver
    // itself.
    EXPECT_EQ(nullptr, GameObject::Find(Str("")));
}

// One running scenario: each block starts from the child order, parents and positions the block
// before it left behind.
TEST_F(ScriptTransform, HierarchyEditsKeepTheirRules)
{
    GameObject* root = Make("root");
    Transform* rootT = root->get_transform();
    Transform* kids[4];
    for (int i = 0; i < 4; ++i)
        kids[i] = Make(("k" + std::to_string(i)).c_str(), rootT)->get_transform();

    // To its own child: refused, nothing changes.
    rootT->SetParent(kids[0]);
    // Both ends of the link are checked. Had the call been accepted, root would sit under k0 and
    // k0 under root, a parent chain without an end.
    EXPECT_EQ(nullptr, rootT->get_parent());
    EXPECT_EQ(rootT, kids[0]->get_parent());

    // An index past the end is clamped instead of refused: with four children, 100 becomes 3, the
    // last place.
    kids[0]->SetSiblingIndex(100);
    EXPECT_EQ(kids[0], rootT->GetChild(3));
    kids[0]->SetAsFirstSibling();
    EXPECT_EQ(kids[0], rootT->GetChild(0));
    EXPECT_TRUE(kids[2]->IsChildOf(rootT));
    // A transform counts as a child of itself, and the relation runs upwards only, so the parent
    // is no child of kids[2].
    EXPECT_TRUE(rootT->IsChildOf(rootT));
    EXPECT_FALSE(rootT->IsChildOf(kids[2]));

    // With four children the valid indices are 0 to 3, so 4 and -1 are the nearest values outside
    // on either side. Unlike SetSiblingIndex, GetChild does not clamp.
    EXPECT_EQ("OrvixEngine.OrvixException: Transform child out of bounds",
              Raised([&] { rootT->GetChild(4); }));
    EXPECT_EQ("OrvixEngine.OrvixException: Transform child out of bounds",
              Raised([&] { rootT->GetChild(-1); }));

    // The enumerator walks the children in order; a leaf has none.
    System::Collections::IEnumerator* children = rootT->GetEnumerator();
    // Serves as both counter and expected index. The enumerator starts before the first child, so
    // MoveNext comes before get_Current. A fifth step would make GetChild(4) raise, and the count
    // after the loop catches an early stop.
    int seen = 0;
    while (children->MoveNext())
        EXPECT_EQ(rootT->GetChild(seen++), children->get_Current());
    EXPECT_EQ(4, seen);
    EXPECT_FALSE(kids[1]->GetEnumerator()->MoveNext());

    // A destroyed parent wrapper re-parents to the root, keeping the world position.
    rootT->set_position(Vector3{1, 2, 3});
    GameObject* other = Make("other");
    other->get_transform()->set_position(Vector3{-5, 0, 0});
    Transform* otherT = other->get_transform();
    // Destroys the native GameObject and its Transform with it. The wrapper otherT stays a
    // non-null C++ pointer, so op_Implicit has to tell whether anything is behind it; if the
    // Transform were still alive, the re-parenting below would test something else.
    DestroyObjectChecked(static_cast<Object*>(other->m_CachedPtr));
    ASSERT_FALSE(OrvixEngine::Object::op_Implicit(otherT));
    // Read after root was moved, so it includes the parent's offset (1, 2, 3). Staying in place
    // without a parent means the local position must take that offset over.
    const Vector3 before = kids[1]->get_position();
    kids[1]->set_parent(otherT);
    EXPECT_EQ(nullptr, kids[1]->get_parent());
    ExpectVectorNear(before, kids[1]->get_position(), 1e-5f, "world position kept");

    // kids[1] has already left, so this releases the other three. The world position is kept here
    // too: kids[2] sat at root's origin and must still read (1, 2, 3).
    rootT->DetachChildren();
    EXPECT_EQ(0, rootT->get_childCount());
    ExpectVectorNear(Vector3{1, 2, 3}, kids[2]->get_position(), 1e-5f, "detached keeps world");
}

TEST_F(ScriptTransform, RotationsNormaliseAndLookAtHasItsFallbacks)
{
    Transform* t = Make("t")->get_transform();
    // A zero quaternion has no length to divide by. It is stored as the identity, x = 0 and w = 1,
    // and not as NaN.
    t->set_localRotation(Quaternion{0, 0, 0, 0});
    const Quaternion stored = t->get_localRotation();
    EXPECT_EQ(0.0f, stored.x);
    EXPECT_EQ(1.0f, stored.w);
    // Length 2, so normalising gives (0, 1, 0, 0), a half turn about y.
    t->set_localRotation(Quaternion{0, 2, 0, 0});
    EXPECT_FLOAT_EQ(1.0f, t->get_localRotation().y) << "stored normalised";

    // Several Euler triples can name one rotation, so a round trip gives back the same numbers
    // only for modest angles like these. The tolerance is in degrees and wider than elsewhere
    // because the values pass through a quaternion.
    t->set_localEulerAngles(Vector3{10, 20, 30});
    ExpectVectorNear(Vector3{10, 20, 30}, t->get_localEulerAngles(), 1e-3f, "euler round trip");

    // At its own position: nothing to look along.
    const Quaternion turned = t->get_rotation();
    // The direction has zero length, so the rotation must stay. It is still the tilted one from
    // (10, 20, 30), which makes a reset to identity show up.
    t->LookAt(t->get_position());
    ExpectSameRotation(turned, t->get_rotation(), 1e-6f, "look at self");
    // Straight up with up (0, 1, 0): the turn of +z onto the line.
    t->LookAt(t->get_position() + Vector3{0, 5, 0});
    // Looking along +y with up also +y leaves the cross product of the two at zero, so no right
    // axis follows from them. Only forward is checked, since the roll is up to the fallback.
    ExpectVectorNear(Vector3{0, 1, 0}, t->get_forward(), 1e-5f, "fallback forward");
    // The target is a world point. From the origin its direction is +x, at a right angle to up, so
    // the normal path applies again and the up axis returns to +y despite the fallback turn
    // before.
    t->LookAt(Vector3{3, 0, 0});
    ExpectVectorNear(Vector3{1, 0, 0}, t->get_forward(), 1e-5f, "look along +x");
    ExpectVectorNear(Vector3{0, 1, 0}, t->get_up(), 1e-5f, "up kept");

    // A destroyed target is ignored.
    GameObject* gone = Make("gone");
    // Taken first, since after the destruction there is no native GameObject left to ask for it.
    Transform* goneT = gone->get_transform();
    DestroyObjectChecked(static_cast<Object*>(gone->m_CachedPtr));
    t->LookAt(goneT);
    ExpectVectorNear(Vector3{1, 0, 0}, t->get_forward(), 1e-5f, "unchanged");
}

TEST_F(ScriptTransform, TranslateAndRotateInSelfAndWorldSpace)
{
    Transform* t = Make("t")->get_transform();
    // This quarter turn carries +x to -z, so one unit along the transform's own x goes to (0, 0,
    // -1). The world-space step then adds (1, 0, 0), giving (1, 0, -1).
    t->set_rotation(Quaternion::Euler(0, 90, 0));
    t->Translate(Vector3{1, 0, 0});
    ExpectVectorNear(Vector3{0, 0, -1}, t->get_position(), 1e-5f, "own x");
    t->Translate(Vector3{1, 0, 0}, Space::World);
    ExpectVectorNear(Vector3{1, 0, -1}, t->get_position(), 1e-5f, "world x");

    // Tilted about x (forward -y, right +x), then turned about y: self space
    // turns about the tilted axis, world space (and any value but Self)
    // about the world's.
    struct Case
    {
        Space space;
        // Expected world direction of the transform's +z after both turns; `right` is the same for
        // +x.
        Vector3 forward;
        Vector3 right;
    };
    // The tilt maps +z to -y, +y to +z and leaves +x; the turn about y maps +z to +x and +x to -z.
    // Self turns first and tilts after: forward goes +z, +x, +x and right goes +x, -z, +y. World
    // tilts first: forward goes +z, -y, -y and right goes +x, +x, -z.
    const Case cases[] = {{Space::Self, Vector3{1, 0, 0}, Vector3{0, 1, 0}},
                          {Space::World, Vector3{0, -1, 0}, Vector3{0, 0, -1}},
                          {static_cast<Space>(2), Vector3{0, -1, 0}, Vector3{0, 0, -1}}};
    for (const Case& c : cases)
    {
        // Sets the tilt afresh so that the turns of earlier cases do not add up.
        t->set_rotation(Quaternion::Euler(90, 0, 0));
        t->Rotate(Vector3{0, 90, 0}, c.space);
        const std::string space = std::to_string(static_cast<int>(c.space));
        ExpectVectorNear(c.forward, t->get_forward(), 1e-5f, ("forward, space " + space).c_str());
        ExpectVectorNear(c.right, t->get_right(), 1e-5f, ("right, space " + space).c_str());
    }

    // Axis and angle in self space: the transform's own up is world -x.
    t->set_rotation(Quaternion::Euler(0, 0, 90));
    // Without a space argument the axis is the transform's own. The turn carries local +z to +x,
    // and the roll of 90 about z then carries +x to +y, hence the forward expected below.
    t->Rotate(Vector3{0, 1, 0}, 90.0f);
    ExpectVectorNear(Vector3{-1, 0, 0}, t->get_up(), 1e-5f, "about own up keeps up");
    ExpectVectorNear(Vector3{0, 1, 0}, t->get_forward(), 1e-5f, "forward turned");

    // Half a turn about a point one unit away: the other side, turned round.
    t->set_rotation(Quaternion::get_identity());
    // The Translate steps left the transform at (1, 0, -1), so the start point is set again. Its
    // offset (1, 0, 0) from the pivot turns into (-1, 0, 0), and forward goes from +z to -z.
    t->set_position(Vector3{1, 0, 0});
    t->RotateAround(Vector3{0, 0, 0}, Vector3{0, 1, 0}, 180.0f);
    ExpectVectorNear(Vector3{-1, 0, 0}, t->get_position(), 1e-5f, "opposite side");
    ExpectVectorNear(Vector3{0, 0, -1}, t->get_forward(), 1e-5f, "turned round");
}

TEST_F(ScriptTransform, NullAndDestroyedReceiversRaiseNullReferenceWithoutMessage)
{
    GameObject* gone = Make("gone");
    Transform* t = gone->get_transform();
    DestroyObjectChecked(static_cast<Object*>(gone->m_CachedPtr));
    // The whole text is compared, so the type name must be followed by a colon, a space and an
    // empty message.
    EXPECT_EQ("System.NullReferenceException: ", Raised([&] { t->get_position(); }));
    EXPECT_EQ("System.NullReferenceException: ", Raised([&] { t->Find(Str("x")); }));
    Transform* alive = Make("alive")->get_transform();
    // The receiver is alive here, so the exception can come only from the argument; a destroyed
    // wrapper and a plain null must give the same text.
    EXPECT_EQ("System.NullReferenceException: ", Raised([&] { alive->IsChildOf(t); }));
    EXPECT_EQ("System.NullReferenceException: ", Raised([&] { alive->IsChildOf(nullptr); }));
}

// glm ------------------------------------------------------------------------

glm::vec3 Glm(Vector3 v)
{
    return {v.x, v.y, v.z};
}

Vector3 FromGlm(glm::vec3 v)
{
    return {v.x, v.y, v.z};
}

// glm's constructor takes w first, while Quaternion lists it last. Passing the members in stored
// order would compile and yield a different rotation.
glm::quat Glm(Quaternion q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

// Builds twenty chains of three transforms and, beside each, the same chain as a glm matrix; the
// engine's answers for the leaf are then held against glm's.
TEST_F(ScriptTransform, PointConversionsAndRotateAroundAgreeWithGlmOnSeededHierarchies)
{
    // A fixed seed keeps failures repeatable. All values come from one stream, so adding or
    // removing a draw changes every later hierarchy.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    // Kept away from zero so that the world matrix can be inverted: the two scaled levels shrink a
    // length to no less than 0.5 * 0.5 = 0.25.
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (int hierarchy = 0; hierarchy < 20; ++hierarchy)
    {
        Transform* parent = nullptr;
        glm::mat4 world(1.0f);
        glm::quat worldRotation(1.0f, 0.0f, 0.0f, 0.0f);
        for (int level = 0; level < 3; ++level)
        {
            Transform* t = Make("level", parent)->get_transform();
            const Vector3 position{offset(random), offset(random), offset(random)};
            // Drawn once and handed to both sides. C++ leaves the order in which these arguments
            // are evaluated open, so repeating the draws for glm could not be relied on to match.
            const Quaternion rotation = Quaternion::Euler(angle(random), angle(random), angle(random));
            // Non-uniform scale below the leaf only makes the chain shear;
            // the leaf scales uniformly so RotateAround stays a rigid turn.
            const Vector3 s = level < 2 ? Vector3{scale(random), scale(random), scale(random)}
                                        : Vector3{1, 1, 1};
            t->set_localPosition(position);
            t->set_localRotation(rotation);
            t->set_localScale(s);
            // Parent matrix on the left, then translate * rotate * scale: a point is scaled first,
            // then turned, then moved, then taken through the parents.
            world = world * glm::translate(glm::mat4(1.0f), Glm(position)) *
                    glm::mat4_cast(Glm(rotation)) * glm::scale(glm::mat4(1.0f), Glm(s));
            worldRotation = worldRotation * Glm(rotation);
            // After the loop `parent` is the leaf, the transform the checks below work on.
            parent = t;
        }
        // One point serves twice, read as local for TransformPoint and as a world point for
        // InverseTransformPoint.
        const Vector3 point{offset(random), offset(random), offset(random)};
        const glm::vec3 expectedWorld = glm::vec3(world * glm::vec4(Glm(point), 1.0f));
        ExpectVectorNear(FromGlm(expectedWorld), parent->TransformPoint(point), 1e-5f,
                         "TransformPoint");
        const glm::vec3 expectedLocal = glm::vec3(glm::inverse(world) * glm::vec4(Glm(point), 1.0f));
        ExpectVectorNear(FromGlm(expectedLocal), parent->InverseTransformPoint(point), 1e-5f,
                         "InverseTransformPoint");

        // RotateAround: position and rotation turned about a world axis
        // through a world point, only while the parents do not shear.
        if (hierarchy % 2 == 0)
        {
            // Unscales the middle transform and the root. From here `world` no longer describes
            // the chain, so the expectations below start from the position and rotation read back
            // from the leaf.
            parent->get_parent()->set_localScale(Vector3{1, 1, 1});
            parent->get_parent()->get_parent()->set_localScale(Vector3{1, 1, 1});
            const Vector3 pivot{offset(random), offset(random), offset(random)};
            // The fixed z of 1 keeps the vector from having zero length, which could not be
            // normalised.
            const glm::vec3 axis = glm::normalize(glm::vec3(offset(random), offset(random), 1.0f));
            const float degrees = angle(random);
            const glm::quat turn = glm::angleAxis(glm::radians(degrees), axis);
            // Both values must be read before the call, which changes position and rotation
            // together.
            const glm::vec3 before = Glm(parent->get_position());
            const glm::quat rotationBefore = Glm(parent->get_rotation());
            parent->RotateAround(pivot, FromGlm(axis), degrees);
            // Takes the offset from the pivot, turns it and adds the pivot back.
            const glm::vec3 expectedPosition = Glm(pivot) + turn * (before - Glm(pivot));
            ExpectVectorNear(FromGlm(expectedPosition), parent->get_position(), 1e-5f,
                             "RotateAround position");
            // The turn stands on the left because it is about a world axis and so applies after
            // the existing rotation.
            const glm::quat expectedRotation = turn * rotationBefore;
            const Quaternion expected{expectedRotation.x, expectedRotation.y, expectedRotation.z,
                                      expectedRotation.w};
            ExpectSameRotation(expected, parent->get_rotation(), 1e-5f, "RotateAround rotation");
        }
    }
}
} // namespace
