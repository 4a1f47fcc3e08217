// OrvixEngine.Rigidbody, Joint and SpringJoint: the wrappers of a simulated
// body and of the joints that tie bodies together. Value-type properties go
// through a local whose address the binding reads or writes. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
// How a force is applied: 0 is the plain force over the step; the others
// ignore the step length, the mass or both.
enum class ForceMode : std::int32_t
{
    Force = 0,
    Impulse = 1,
    VelocityChange = 2,
    Acceleration = 5,
};

struct Rigidbody : Component
{
    Vector3 get_velocity();
    void set_velocity(Vector3 value);
    void set_angularVelocity(Vector3 value);
    float get_drag();
    void set_drag(float value);
    float get_angularDrag();
    void set_angularDrag(float value);
    void set_useGravity(bool value);
    bool get_isKinematic();
    void set_isKinematic(bool value);
    void AddForce(Vector3 force, ForceMode mode);
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode);
    void AddForceAtPosition(Vector3 force, Vector3 position);
    void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                           float upwardsModifier, ForceMode mode);
    // Non-unit rotations are refused by the engine with an error.
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    void MoveRotation(Quaternion rotation);

    // The plain forms behind the members above (private in the script API).
    static void INTERNAL_CALL_AddForce(Rigidbody* self, Vector3& force, ForceMode mode);
    static void INTERNAL_CALL_AddForceAtPosition(Rigidbody* self, Vector3& force,
                                                 Vector3& position, ForceMode mode);
    static void INTERNAL_CALL_AddExplosionForce(Rigidbody* self, float explosionForce,
                                                Vector3& explosionPosition, float explosionRadius,
                                                float upwardsModifier, ForceMode mode);
    static void INTERNAL_CALL_MoveRotation(Rigidbody* self, Quaternion& rotation);
};

struct Joint : Component
{
    // Null when the joint is tied to the world.
    Rigidbody* get_connectedBody();
    void set_connectedBody(Rigidbody* value);
    void set_anchor(Vector3 value);
};

struct SpringJoint : Joint
{
    void set_spring(float value);
    void set_damper(float value);
    void set_maxDistance(float value);
};
} // namespace OrvixEngine
