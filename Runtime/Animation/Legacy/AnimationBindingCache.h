// The process-wide animation binding cache. It resolves the Animator's
// generic bindings below a transform to the place a value is read from and
// written to: a serialized float or boolean field of an engine component, a
// GameObject's activity, a field of a script component's managed instance,
// or a custom binding that other subsystems register per custom type
// (renderers 21-22, sprite renderers 23, script components 24). Attributes
// are matched by the CRC-32 of their '.'-joined field path in tables built
// once per component class and per script class from their type trees.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IAnimationBinding;
class Object;
struct GenericBinding;
class Transform;

// Value type codes of a bound curve besides a referenced class ID.
enum : int
{
    kBoundFloatCurve = 100002,
    kBoundFloatCurveOnBool = 100001,
    kUnboundCurve = -1,
};

// Target kinds besides a custom type number (21-24).
enum : std::int32_t
{
    kCurveTargetUnbound = 0,
    kCurveTargetFloat = 5,
    kCurveTargetBool = 6,
    kCurveTargetGameObjectActive = 7,
    kCurveTargetScriptReference = 9,
};

struct GenericCurveTarget
{
    // The value's address for the built-in kinds; a custom binding's word.
    std::uint64_t data = 0;
    std::int32_t kind = kCurveTargetUnbound;
    IAnimationBinding* binding = nullptr;
    Object* targetObject = nullptr;
};

class AnimationBindingCache
{
public:
    static constexpr int kCustomBindingCount = 25;
    static constexpr int kClassTableCount = 321;

    AnimationBindingCache();
    ~AnimationBindingCache();

    // Stores the binding under its custom type, replacing an earlier one; a
    // type outside 0-24 is reported and ignored. The binding stays the caller's.
    void RegisterBinding(int classID, int customType, IAnimationBinding* binding);
    // Null when no binding has that type.
    IAnimationBinding* GetCustomBinding(int customType) const;

    // The value type code; the target stays unbound (kind 0) on -1.
    int BindFloatCurve(const GenericBinding& binding, Transform& transform,
                       GenericCurveTarget& target);
    int BindObjectReferenceCurve(const GenericBinding& binding, Transform& transform,
                                 GenericCurveTarget& target);

    // Script tables hold managed classes: they go when script classes unload.
    void ClearScriptTables();
    std::size_t GetScriptTableCount() const { return m_ScriptTables.size(); }

    struct PropertyTable;

private:
    int BindCustom(const GenericBinding& binding, Transform& transform,
                   GenericCurveTarget& target);
    int BindScript(const GenericBinding& binding, Transform& transform,
                   GenericCurveTarget& target);

    std::array<IAnimationBinding*, kCustomBindingCount> m_CustomBindings = {};
    std::array<std::unique_ptr<PropertyTable>, kClassTableCount> m_ClassTables;
    std::vector<std::unique_ptr<PropertyTable>> m_ScriptTables;
    std::uint32_t m_IsActiveHash = 0;
};

AnimationBindingCache& GetAnimationBindingCache();

float ReadGenericFloat(const GenericCurveTarget& target);
// True when the stored value changed (built-in kinds only).
bool WriteGenericFloat(const GenericCurveTarget& target, float value);
std::int32_t ReadGenericObjectReference(const GenericCurveTarget& target);
bool WriteGenericObjectReference(const GenericCurveTarget& target, std::int32_t instanceID);
