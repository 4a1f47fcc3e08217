// The switches of volume blending: which components of a grading camera's
// object, and which of their fields, take part. Entries made from a live
// component start switched off; entries made from stored values start on.
// Merging only adds. Plain data, stored with the scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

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
struct ComponentValueRecord;
struct EffectSnapshot;
struct FieldValueRecord;
struct GradingEffectBase;
struct GradingVolumeBase;

struct FieldBlendFlag : System::Object
{
    System::String* name;
    System::String* fieldTypeName;
    bool enabled;

    // Off, named and typed after the field.
    void Ctor(System::Reflection::FieldInfo* field);
    // On, named and typed after the record.
    void Ctor(FieldValueRecord* record);
};

struct ComponentBlendFlags : System::Object
{
    System::String* componentType;
    System::Collections::Generic::List<FieldBlendFlag*>* fieldFlags;
    bool enabled;

    void Ctor(System::String* type);
    // On, with an enabled flag per supported field record.
    void Ctor(ComponentValueRecord* record);
    // Off, with a disabled flag per supported public field of its type.
    void Ctor(OrvixEngine::Component* component);
    void MergeFromRecord(ComponentValueRecord* record);
    void MergeFromComponent(OrvixEngine::Component* component);
    ScriptArray<System::String*>* EnabledFieldNames();
    FieldBlendFlag* FindFieldFlag(System::String* fieldName);
};

struct EffectBlendFlags : System::Object
{
    System::Collections::Generic::List<ComponentBlendFlags*>* componentFlags;

    void Ctor();
    void AddComponentFlags(OrvixEngine::Component* component);
    void MergeFromSnapshot(EffectSnapshot* snapshot);
    // Each effect's switches rebuilt from what the volumes store for it.
    static void RebuildForEffects(ScriptArray<GradingEffectBase*>* effects,
                                  ScriptArray<GradingVolumeBase*>* volumes);
    // The values of the switched-on components and fields of the effect's
    // object.
    EffectSnapshot* CaptureSnapshot(GradingEffectBase* effect);
    ComponentBlendFlags* FindComponentFlags(System::String* type);
    ScriptArray<System::String*>* EnabledComponentNames();
};

// The text form of a component's type: its full name.
System::String* ComponentTypeText(System::Object* component);
// The public instance fields of the object's type, in declaration order.
ScriptArray<System::Reflection::FieldInfo*>* PublicFieldsOf(System::Object* component);
System::String* FieldTypeName(System::Reflection::FieldInfo* field);
} // namespace Kelvandor::ImageEffects
