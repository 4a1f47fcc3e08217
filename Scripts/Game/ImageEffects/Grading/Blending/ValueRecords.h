// Stored values of component fields for volume blending: one field, one
// component's fields, one effect's components, and a set of snapshots (one
// per grading effect) held by a volume. Components and fields are found by
// name through reflection; only the six value types below are recorded.
// Plain data, stored with the scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace System::Reflection
{
struct FieldInfo;
}
namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor::ImageEffects
{
struct ComponentBlendFlags;
struct EffectBlendFlags;
struct GradingEffectBase;

struct FieldValueRecord : System::Object
{
    System::String* name;
    System::String* fieldTypeName;
    float storedFloat;
    OrvixEngine::Color storedColor;
    bool storedBool;
    OrvixEngine::Vector2 storedVector2;
    OrvixEngine::Vector3 storedVector3;
    OrvixEngine::Vector4 storedVector4;

    void Ctor(System::String* fieldName, System::String* typeName);
    // The field's current value in the component.
    void Ctor(System::Reflection::FieldInfo* field, OrvixEngine::Component* component);
    // Into the slot of fieldTypeName; a value of another type raises
    // InvalidCastException, an unset or unsupported type stores nothing.
    void StoreBoxedValue(System::Object* value);
    static bool IsSupportedTypeName(System::String* typeName);
};

struct ComponentValueRecord : System::Object
{
    System::String* componentType;
    System::Collections::Generic::List<FieldValueRecord*>* fieldRecords;

    void Ctor(System::String* type);
    // The enabled fields of the flags the component's type has, captured.
    void Ctor(OrvixEngine::Component* component, ComponentBlendFlags* flags);
    FieldValueRecord* AddFieldRecord(System::Reflection::FieldInfo* field,
                                     OrvixEngine::Component* component, std::int32_t index);
    FieldValueRecord* AddFieldRecord(System::Reflection::FieldInfo* field,
                                     OrvixEngine::Component* component)
    {
        return AddFieldRecord(field, component, -1);
    }
    void RemoveFieldRecord(FieldValueRecord* record);
    void CaptureMissingFields(OrvixEngine::Component* component, ComponentBlendFlags* flags);
    FieldValueRecord* FindFieldRecord(System::String* fieldName);
    static ScriptArray<System::Reflection::FieldInfo*>*
    ListBlendableFields(OrvixEngine::Component* component);
    ScriptArray<System::String*>* FieldRecordNames();
};

struct EffectSnapshot : System::Object
{
    GradingEffectBase* ownerEffect;
    System::Collections::Generic::List<ComponentValueRecord*>* componentRecords;

    void Ctor(GradingEffectBase* owner);
    // With flags an existing record only gains its missing enabled fields;
    // its values are not refreshed. Without, a new empty record.
    ComponentValueRecord* CaptureComponent(OrvixEngine::Component* component,
                                           ComponentBlendFlags* flags);
    void RemoveComponentRecord(ComponentValueRecord* record);
    void CaptureNewFromOwner();
    // The stored values written into the effect's object's components.
    void ApplyTo(GradingEffectBase* effect);
    // The interpolation from these values to other's at weight (clamped to
    // 0..1; booleans take other's value) written into the components.
    void ApplyBlendTo(GradingEffectBase* effect, EffectSnapshot* other, float weight);
    ComponentValueRecord* FindComponentRecord(System::String* type);
    // The components of the object that can take part: not the engine's own
    // and not the grading effect.
    static ScriptArray<OrvixEngine::Component*>*
    ListBlendableComponents(OrvixEngine::Component* component);
    ScriptArray<System::String*>* ComponentRecordNames();
    static EffectSnapshot* BlendSnapshots(EffectBlendFlags* flags, EffectSnapshot* a,
                                          EffectSnapshot* b, float weight);
};

struct EffectSnapshotSet : System::Object
{
    System::Collections::Generic::List<EffectSnapshot*>* storedSnapshots;

    void Ctor();
    void CaptureForEffect(GradingEffectBase* effect);
    EffectSnapshot* AddEmptyForEffect(GradingEffectBase* effect);
    EffectSnapshot* FindForEffect(GradingEffectBase* effect);
    void RemoveSnapshot(EffectSnapshot* snapshot);
    ScriptArray<GradingEffectBase*>* StoredEffects();
};
} // namespace Kelvandor::ImageEffects
