// The animation module's interface as other subsystems reach it through
// GetIAnimation (null while no animation module is registered): only what
// lets a class animate values that are not plain serialized fields, through a
// custom binding registered per class and binding kind. Main thread.
#pragma once

#include <cstdint>
#include <string_view>

class Object;
struct JobWaitHandle;

// A curve after binding: the object it drives and the attribute word the
// binding's bind step produced.
struct BoundCurve
{
    Object* targetObject = nullptr;
    std::uint32_t attribute = 0;
};

// One custom binding: stateless, shared by every object of the classes it is
// registered for. The operations are in the module's slot order.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;

    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    // Object references travel as instance IDs.
    virtual void SetPPtrValue(const BoundCurve& bound, std::int32_t value) const = 0;
    virtual std::int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // Turns a curve's attribute path into the generic binding's attribute
    // word; false when the path is not this binding's.
    virtual bool GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                                 std::uint32_t& outAttribute) const = 0;
    // The bound attribute word for a generic binding's word; answers the
    // value kind (the class ID of the referenced class for reference curves).
    virtual int BindValue(std::uint32_t attribute, BoundCurve& bound) const = 0;
    virtual std::string_view GetSerializedName(std::uint32_t) const { return {}; }
    virtual std::string_view GetDisplayName(std::uint32_t) const { return {}; }
};

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // The binding stays the caller's; it must outlive its registration.
    virtual void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding) = 0;
    // A director player's set-time: the time of its play state; nothing
    // when it has none or the object is no director player.
    virtual void DirectorPlayerSetTime(Object& player, double time) = 0;
    // The Animator's avatar skeleton index of each bone path hash (all ones
    // for a miss, after which nothing more is written); false when the
    // Animator cannot map (see the module) or a bone is missing.
    virtual bool MapBonesToSkeleton(Object& animator, const std::uint32_t* boneHashes, int count,
                                    std::uint16_t* skeletonIndices)
    {
        return false;
    }
    // The Animator's pose-job fence, which skinning waits on and replaces;
    // null when the Animator's services are not installed.
    virtual JobWaitHandle* GetPoseJobFence(Object& animator) { return nullptr; }
};
