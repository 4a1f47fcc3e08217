// What the 2D world needs of its physics library beyond the packaged build,
// done from outside it: the run-time translation and rotation limits of a
// step, the restitution threshold of every fixture, and the collide pass
// over every contact after a step's contact report. Main thread.
#pragma once

#include <box2d/b2_world.h>

#include <vector>

namespace Physics2DInternal
{
// One world step of dt with the given iteration counts under the run-time
// limits of the tuning record: the library's own per-step limits (compiled
// in) are lifted from, or tightened to, the record's for every moving body.
// scratch keeps its capacity between steps.
void StepWorld(b2World& world, float dt, int velocityIterations, int positionIterations,
               std::vector<float>& scratch);

// The collide pass over every contact (begin and end contacts reach the
// listener); returns the milliseconds it took.
float UpdateAllContacts(b2World& world);

// Every fixture of the world takes the record's restitution threshold.
void ApplyVelocityThreshold(b2World& world);
} // namespace Physics2DInternal
