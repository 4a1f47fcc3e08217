// The process-wide solver values of the 2D world: the patched Box2D's own
// record (deps/box2d), which its solver reads at run time. The settings
// manager writes it when its values are applied; the colliders give each
// shape its polygon radius. Angles in radians; the squares are kept beside
// the limits they square. Main thread, between steps.
#pragma once

#include <box2d/b2_common.h>

using Physics2DTuning = b2Tuning;

inline Physics2DTuning& GetPhysics2DTuning()
{
    return b2_tuning;
}
