#include "Runtime/Physics2D/Internal/Box2DTuningLayer.h"

#include "Runtime/Physics2D/Physics2DTuning.h"

#include <box2d/b2_body.h>
#include <box2d/b2_common.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_timer.h>

#include <cmath>

namespace Physics2DInternal
{
namespace
{
// The packaged library cuts a step's translation at b2_maxTranslation by
// scaling the velocity; a body cut there keeps the direction but loses the
// length. A velocity within this fraction of the cut counts as cut.
constexpr float kLibraryLimitSlack = 1e-4f;

// The velocity a body would have had without the library's cut: the longer
// of what it kept and what the integration without contacts predicts, along
// the kept direction.
b2Vec2 UncutLinearVelocity(const b2Vec2& kept, const b2Vec2& predicted, float dt)
{
    const float stepSquared = dt * dt * kept.LengthSquared();
    if (stepSquared < b2_maxTranslationSquared * (1.0f - kLibraryLimitSlack))
        return kept;
    const float length = kept.Length();
    const b2Vec2 direction = (1.0f / length) * kept;
    const float along = b2Dot(predicted, direction);
    return along > length ? along * direction : kept;
}

float UncutAngularVelocity(float kept, float predicted, float dt)
{
    const float stepSquared = dt * dt * kept * kept;
    if (stepSquared < b2_maxRotationSquared * (1.0f - kLibraryLimitSlack))
        return kept;
    return std::fabs(predicted) > std::fabs(kept) && predicted * kept > 0.0f ? predicted : kept;
}
} // namespace

void StepWorld(b2World& world, float dt, int velocityIterations, int positionIterations,
               std::vector<float>& scratch)
{
    if (!(dt > 0.0f))
    {
        world.Step(dt, velocityIterations, positionIterations);
        return;
    }
    // What the library's integration gives each body before its solver and
    // its per-step cut: gravity and damping, no contacts.
    const b2Vec2 gravity = world.GetGravity();
    scratch.clear();
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        b2Vec2 v = body->GetLinearVelocity();
        float w = body->GetAngularVelocity();
        if (body->GetType() == b2_dynamicBody)
        {
            v += (dt * body->GetGravityScale()) * gravity;
            v *= 1.0f / (1.0f + dt * body->GetLinearDamping());
            w *= 1.0f / (1.0f + dt * body->GetAngularDamping());
        }
        scratch.push_back(v.x);
        scratch.push_back(v.y);
        scratch.push_back(w);
    }

    world.Step(dt, velocityIterations, positionIterations);

    const Physics2DTuning& tuning = GetPhysics2DTuning();
    std::size_t index = 0;
    for (b2Body* body = world.GetBodyList(); body != nullptr && index + 2 < scratch.size();
         body = body->GetNext(), index += 3)
    {
        if (body->GetType() == b2_staticBody || !body->IsAwake() || !body->IsEnabled())
            continue;
        const b2Vec2 keptV = body->GetLinearVelocity();
        const float keptW = body->GetAngularVelocity();
        b2Vec2 v = UncutLinearVelocity(keptV, b2Vec2(scratch[index], scratch[index + 1]), dt);
        if (dt * dt * v.LengthSquared() > tuning.maxTranslationSquared)
            v *= tuning.maxTranslation / (dt * v.Length());
        float w = body->IsFixedRotation() ? keptW : UncutAngularVelocity(keptW, scratch[index + 2], dt);
        if (dt * dt * w * w > tuning.maxRotationSquared)
            w *= tuning.maxRotation / (dt * std::fabs(w));
        if (v == keptV && w == keptW)
            continue;
        // The centre moved by dt times the kept velocity: it moves by dt
        // times the difference as well.
        const b2Vec2 center = body->GetWorldCenter() + dt * (v - keptV);
        const float angle = body->GetAngle() + dt * (w - keptW);
        body->SetTransform(center - b2Mul(b2Rot(angle), body->GetLocalCenter()), angle);
        body->SetLinearVelocity(v);
        body->SetAngularVelocity(w);
    }
}

float UpdateAllContacts(b2World& world)
{
    b2Timer timer;
    // The world owns its contact manager; only the accessor is const.
    const_cast<b2ContactManager&>(world.GetContactManager()).Collide();
    return timer.GetMilliseconds();
}

void ApplyVelocityThreshold(b2World& world)
{
    const float threshold = GetPhysics2DTuning().velocityThreshold;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(threshold);
    }
}
} // namespace Physics2DInternal
