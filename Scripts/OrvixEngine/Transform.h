// OrvixEngine.Transform: position, rotation and scale in world and local
// space, the parent and children, direction and point conversions, and the
// managed arithmetic of Translate, Rotate and RotateAround. Angles are in
// degrees except where a name says radians. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace System
{
namespace Collections
{
struct IEnumerator;
}
} // namespace System

namespace OrvixEngine
{
// The axes Translate and Rotate work in; any value other than Self acts as
// World.
enum class Space : std::int32_t
{
    World = 0,
    Self = 1,
};

struct Transform : Component
{
    // Walks a transform's children by index; reads the child count afresh
    // at each step.
    struct Enumerator : System::Object
    {
        Transform* outer;
        std::int32_t currentIndex;

        void Ctor(Transform* transform)
        {
            outer = transform;
            currentIndex = -1;
        }
        System::Object* get_Current();
        bool MoveNext();
        void Reset() { currentIndex = -1; }
    };

    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    Vector3 get_right();
    Vector3 get_up();
    Vector3 get_forward();
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_lossyScale();
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();

    Transform* get_parent();
    // A RectTransform is warned that SetParent keeps its layout; it moves
    // all the same.
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);
    void SetParent(Transform* parent);
    void SetParent(Transform* parent, bool worldPositionStays);

    void Translate(Vector3 translation);
    void Translate(Vector3 translation, Space relativeTo);
    void Rotate(Vector3 eulerAngles);
    void Rotate(Vector3 eulerAngles, Space relativeTo);
    void Rotate(float xAngle, float yAngle, float zAngle);
    void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo);
    void Rotate(Vector3 axis, float angle);
    void Rotate(Vector3 axis, float angle, Space relativeTo);
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    void RotateAroundInternal(Vector3 axis, float angleRadians);
    void LookAt(Transform* target);
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Vector3 worldPosition);
    void LookAt(Vector3 worldPosition, Vector3 worldUp);

    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);
    Vector3 TransformPoint(Vector3 position);
    Vector3 TransformPoint(float x, float y, float z);
    Vector3 InverseTransformPoint(Vector3 position);

    std::int32_t get_childCount();
    // OrvixException "Transform child out of bounds" outside 0..count-1.
    Transform* GetChild(std::int32_t index);
    void DetachChildren();
    void SetAsFirstSibling();
    void SetSiblingIndex(std::int32_t index);
    // A descendant by relative path ("a/b", "..", "../sibling"), inactive
    // ones included; "" is this transform.
    Transform* Find(System::String* name);
    Transform* FindChild(System::String* name);
    bool IsChildOf(Transform* parent);
    bool get_hasChanged();
    void set_hasChanged(bool value);

    System::Collections::IEnumerator* GetEnumerator();
};
} // namespace OrvixEngine
