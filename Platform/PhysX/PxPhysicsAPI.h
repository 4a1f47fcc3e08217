// The 3D physics library interface the engine's physics module calls, in the
// library's own names, standing in over the bullet simulation library.
//
// What is simulated
// [X] Rigid bodies: static, dynamic and kinematic actors with box, sphere and
//     capsule shapes (capsules along local X), several shapes per actor, the
//     centre of mass and principal inertia, gravity (per actor switch),
//     forces and impulses, velocities, linear and angular damping
//     (v / (1 + damping x dt) per step), solver iteration counts (the
//     largest sum of position and velocity counts in a scene sets the
//     scene's), kinematic targets (the body stands at its target for the
//     step's contacts and ends the step exactly on it).
// [X] One step of exactly the given length per simulate, as one task on the
//     scene's CPU dispatcher; the completion task runs after it.
// [X] Contacts between shapes within the sum of their contact offsets,
//     solved with the first material of each shape: friction (static while
//     the contact does not slide, dynamic once it does) and restitution
//     combined by the larger combine mode; no bounce below the scene's
//     bounce threshold.
// [X] Filtering: the scene's filter shader sees each new candidate shape
//     pair (trigger bit 0x20 on trigger shapes) on the stepping thread, and
//     again after a change of either shape's simulation filter data or its
//     simulation and trigger flags. The pair rule is this layer's: two static
//     actors never pair; a pair without a non-kinematic dynamic actor is
//     looked at only when one shape is a trigger; two triggers report as a
//     trigger pair (the shape made first reports as the trigger).
//     eDETECT_DISCRETE_CONTACT is implied for every pair the shader keeps.
// [X] Events from comparing each step's touches with the previous step's:
//     trigger pairs (found, lost, removed shapes), contact pairs (found,
//     persists, lost, removed shapes, deleted actors, points with the
//     solver's impulses when eNOTIFY_CONTACT_POINTS asks for them); pairs of
//     sleeping bodies stay as they were and report nothing.
// [X] Continuous detection for bodies with eENABLE_CCD, in scenes with
//     eENABLE_CCD, against shapes whose pair has eDETECT_CCD_CONTACT: a
//     swept sphere of the body's smallest shape stops it at first touch.
// [X] Sleep: a body whose kinetic energy per unit mass stays below its
//     threshold for the scene's wake-counter reset value sleeps with its
//     touching island; touches, pose and velocity changes (autowake), forces
//     and wakeUp wake it.
// [X] Distance joints: one row in the simulation library's constraint
//     solver keeping the two frames' origins within a range widened by the
//     tolerance, rigidly or by an implicit spring and damper outside it;
//     the minimum response threshold, eCOLLISION_ENABLED (jointed actors'
//     solid shapes pass through each other without it) and
//     eDISABLE_PREPROCESSING (a rigid row stops the error from growing
//     without removing it); break force (the solver disables the row and
//     onConstraintBreak reports it at the next fetch); releasing an actor
//     breaks its joints silently.
// [X] Mesh cooking into this layer's own cooked form (Internal/
//     CookedMeshFormat.h): triangle meshes as described (16- or 32-bit
//     indices, eFLIPNORMALS reverses windings, identity triangle remap) and
//     convex hulls computed from points (eCOMPUTE_CONVEX), limited to the
//     vertex limit (at most 256) by keeping points extreme along spread
//     directions; meshes read back by createConvexMesh/createTriangleMesh,
//     which refuse foreign or inconsistent bytes with a report.
// [X] Convex and triangle mesh geometries on shapes (axis scale; convex
//     hulls collide as bullet hulls, triangle meshes as its scaled bounding
//     volume trees), in ray casts with face index and barycentric u, v
//     (back faces only with eMESH_BOTH_SIDES) and world bounds.
// [X] Height fields from checked descriptions (samples copied, heights
//     readable) as shape geometry: the simulation library's terrain over
//     them (rows along X, columns along Z, the library's own triangle
//     diagonals; the tessellation flags and materials per sample are kept
//     without effect), in simulation, rays, sweeps and overlaps.
// [X] Geometry queries on one geometry: world bounds and ray casts.
// [X] Scene queries: rays, sphere and capsule sweeps, sphere and box overlaps
//     against the query shapes of the actors the broad phase names (those
//     with a shape in the simulation), exact for box, sphere and capsule
//     shapes; against mesh shapes sweeps use the simulation library's convex
//     cast (about a millimetre) and overlaps its distance algorithm with
//     penetration depth; pre- and post-filter callbacks, blocking and
//     touching hits, touch buffers flushed through processTouches when full
//     (a hit buffer keeps its touches and ends the query once full).
// [X] Character controllers: upright capsules on kinematic actors, moved by
//     collide-and-slide over the scene's capsule sweeps with a skin (contact
//     offset), a step offset, a slope limit that stops climbing, a minimum
//     move distance, the query pre-filter per shape, the controller-pair
//     filter and the hit report during move.
// [X] Cloth (a position-based solver of this layer's own; the simulation
//     library has none with motion and separation constraints): fabrics
//     cooked from triangle meshes (vertical and horizontal edge phases by
//     the gravity direction, bending across shared edges, geodesic or
//     straight tethers to fixed particles); cloth actors in scenes (actor
//     type eCLOTH, selection bit 0x20) stepped with the scene: Verlet
//     integration in the cloth's frame under the scene's gravity (the actor
//     flag eDISABLE_GRAVITY switches it off), substeps by the solver
//     frequency, per phase the stretch stiffness as the fraction of error
//     removed per substep, tethers (stiffness, stretch limit), collision
//     spheres and (tapered) capsules (swept from the substep's start with
//     eSWEPT_CONTACT), virtual particles against them, the scene's solid
//     convex shapes with eSCENE_COLLISION (the simulation library's signed
//     distance), friction as the fraction of a touching particle's
//     sideways motion taken off, the collision mass scale (a touching
//     particle weighs 1 + scale times more against the fabric), separation
//     constraints, then motion constraints; damping as the fraction of
//     velocity lost per 1/60 s (the mean of the three axes); the linear and
//     angular inertia scales as the share of the frame's motion particles
//     keep in the world (1: simulated in the world, 0: riding with the
//     frame); sleep after 10 steps with every particle below the sleep
//     velocity, until a change to the cloth wakes it; setParticles,
//     lockParticleData, global and target poses (the frame moves to the
//     target at the next step), clearInterpolation, world bounds.
// [X] Memory through the foundation's allocator callback (the simulation
//     library's too); problems through its error callback with file and line.
//
// Kept but not modelled (stored, readable, without effect)
// [ ] Scene descriptor: friction type and offset threshold, contact
//     correlation distance, mesh contact margin, broad-phase type and
//     callback, pruning structures and rebuild rate, limits, solver batch
//     size, contact data blocks, report buffer size, CCD passes, contact
//     modification and filter callbacks, GPU and SPU dispatchers.
// [ ] Shapes: rest offset (bodies rest at zero separation), query filter
//     data (handed to the filter callback, never compared), the
//     visualization flag, every material after the first; a query-only
//     shape on an actor without simulated shapes is not found.
// [ ] Query caches and eANY_HIT: accepted, no effect.
// [ ] Cooking: the triangle mesh's convex edge threshold is kept without
//     effect; PxMeshScale rotations other than the identity are invalid.
// [ ] Joints: the visualization flag is kept without effect; break torque
//     never trips (the distance joint exerts no torque of its own).
// [ ] simulate's scratch block and controlSimulation; PxCreatePhysics's
//     allocation tracking and profile zone manager; cooking parameters
//     other than the target platform (recorded in the cooked form).
// [ ] Controllers: move's elapsed time and obstacle context, the behaviour
//     callback, invisible walls, the maximum jump height, density, the scale
//     coefficient, volume growth and the deletion listener; climbing and
//     non-walkable modes other than constrained / prevent climbing act as
//     those two; nothing is cached, so invalidateCache does nothing.
// [ ] Cloth: the stretch configs' multiplier and limits are kept without
//     effect; the inertia scales act as the mean of their three axes for
//     rotation; shearing phases and quads are not made; cloths collide
//     with convex scene shapes only (triangle meshes and height fields are
//     passed over).
// [ ] onWake and onSleep exist but are never called: no actor can ask for
//     sleep notifications.
//
// Reported as not available
// [ ] eADAPTIVE_FORCE: kept in the scene flags; said once (debug info).
// [ ] Filter callbacks: a shader result with eCALLBACK keeps the pair as
//     the shader set it; said once (debug info).
// [ ] Force modes eVELOCITY_CHANGE and eACCELERATION: refused with an
//     invalid-parameter report.
// [ ] Planes as shape geometry: refused with an invalid-parameter report.
//
// Threads: the host calls from one thread, except scene and geometry
// queries, which several threads may run at once while nothing changes the
// scene; a scene's step runs where its dispatcher runs tasks and owns the
// scene until fetchResults (see PxScene).
#pragma once

#include "Platform/PhysX/PxActor.h"
#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/PxMaterial.h"
#include "Platform/PhysX/PxPhysics.h"
#include "Platform/PhysX/PxPhysicsVersion.h"
#include "Platform/PhysX/PxConstraint.h"
#include "Platform/PhysX/PxQueryFiltering.h"
#include "Platform/PhysX/PxQueryReport.h"
#include "Platform/PhysX/PxRigidActor.h"
#include "Platform/PhysX/PxRigidBody.h"
#include "Platform/PhysX/PxRigidDynamic.h"
#include "Platform/PhysX/PxRigidStatic.h"
#include "Platform/PhysX/PxScene.h"
#include "Platform/PhysX/PxSceneDesc.h"
#include "Platform/PhysX/PxShape.h"
#include "Platform/PhysX/PxSimulationEventCallback.h"
#include "Platform/PhysX/PxTolerancesScale.h"
#include "Platform/PhysX/characterkinematic/PxControllerManager.h"
#include "Platform/PhysX/cloth/PxCloth.h"
#include "Platform/PhysX/cloth/PxClothFabric.h"
#include "Platform/PhysX/cooking/PxCooking.h"
#include "Platform/PhysX/foundation/PxIO.h"
#include "Platform/PhysX/geometry/PxConvexMesh.h"
#include "Platform/PhysX/geometry/PxHeightField.h"
#include "Platform/PhysX/geometry/PxTriangleMesh.h"
#include "Platform/PhysX/extensions/PxDefaultSimulationFilterShader.h"
#include "Platform/PhysX/extensions/PxDistanceJoint.h"
#include "Platform/PhysX/extensions/PxExtensionsAPI.h"
#include "Platform/PhysX/extensions/PxRigidBodyExt.h"
#include "Platform/PhysX/foundation/PxAllocatorCallback.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/foundation/PxErrorCallback.h"
#include "Platform/PhysX/foundation/PxFoundation.h"
#include "Platform/PhysX/foundation/PxTransform.h"
#include "Platform/PhysX/geometry/PxGeometry.h"
#include "Platform/PhysX/geometry/PxGeometryQuery.h"
#include "Platform/PhysX/task/PxCpuDispatcher.h"
#include "Platform/PhysX/task/PxTask.h"
