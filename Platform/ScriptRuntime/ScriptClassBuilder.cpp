/*
 * Collects the description of one script class while it is being built. Single-valued properties
 * are written straight into the ScriptClass, while fields, methods, interfaces, attributes and
 * explicit implementations are appended to lists in the shared build state. The layout functions
 * at the end set a group of defaults through the same setters. Setters overwrite and flags only
 * accumulate, so a layout has to be applied before the calls that refine it.
 */
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include "Platform/ScriptRuntime/Internal/ClassBuildState.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstring>

namespace System
{
struct ValueType;
struct Enum;
} // namespace System

// The member is found again by its index on each call, so the handle stays usable after later
// additions grow the lists. Returning itself lets several attributes be chained on one member.
ScriptMemberAttributes& ScriptMemberAttributes::Attribute(ScriptClass* attributeClass,
                                                          ScriptAttributeFactory create)
{
    if (m_IsField)
        m_State->fields[static_cast<std::size_t>(m_Index)].attributes.push_back(
            {attributeClass, create});
    else
        m_State->methods[static_cast<std::size_t>(m_Index)].attributes.push_back(
            {attributeClass, create});
    return *this;
}

ScriptClass* ScriptClassBuilderBase::GetClass() const
{
    return m_State.klass;
}

void ScriptClassBuilderBase::SetParent(ScriptClass* parent)
{
    m_State.klass->parent = parent;
}

void ScriptClassBuilderBase::AddFlags(std::uint32_t typeAttributes)
{
    m_State.klass->flags |= typeAttributes;
}

void ScriptClassBuilderBase::SetDeclaringClass(ScriptClass* declaringClass)
{
    m_State.klass->declaringClass = declaringClass;
}

void ScriptClassBuilderBase::AddInterface(ScriptClass* interfaceClass)
{
    m_State.interfaces.push_back(interfaceClass);
}

// Clears the parent and size that ScriptApplyReferenceLayout sets, so it has to run after that
// function; the other way round the interface would get System::Object as its parent.
void ScriptClassBuilderBase::MakeInterface()
{
    ScriptClass* klass = m_State.klass;
    klass->flags |= kScriptTypeAttrInterface | kScriptTypeAttrAbstract;
    klass->parent = nullptr;
    klass->instanceSize = 0;
}

// The by-value and by-reference types share one code, so the code alone does not tell them apart.
void ScriptClassBuilderBase::SetTypeCode(std::uint8_t code)
{
    m_State.klass->byvalType.code = code;
    m_State.klass->byrefType.code = code;
}

void ScriptClassBuilderBase::SetInstanceSize(std::uint32_t bytes)
{
    m_State.klass->instanceSize = bytes;
}

void ScriptClassBuilderBase::SetValueType(bool isValueType)
{
    m_State.klass->isValueType = isValueType;
}

// Touches neither the type code, the instance size nor isValueType; ScriptApplyValueLayout sets
// those before calling this.
void ScriptClassBuilderBase::SetEnum(ScriptClass* underlyingClass)
{
    ScriptClass* klass = m_State.klass;
    klass->isEnum = true;
    klass->elementClass = underlyingClass;
    klass->hasReferences = false;
    klass->parent = ScriptClassOf<System::Enum>();
    klass->flags |= kScriptTypeAttrSealed | kScriptTypeAttrSerializable;
}

void ScriptClassBuilderBase::SetPrimitive(std::uint8_t code)
{
    ScriptClass* klass = m_State.klass;
    klass->isPrimitive = true;
    klass->hasReferences = false;
    klass->flags |= kScriptTypeAttrSealed | kScriptTypeAttrSerializable;
    // Replaces the general kScriptTypeValueType code, so a value layout applied afterwards would
    // undo it.
    SetTypeCode(code);
}

void ScriptClassBuilderBase::SetHasReferences(bool hasReferences)
{
    m_State.klass->hasReferences = hasReferences;
}

// Keeps the caller's array rather than copying it, so the array must live as long as the class
// uses it. The type code becomes kScriptTypeGenericInst for classes and value types alike;
// isValueType still separates them.
void ScriptClassBuilderBase::SetGenericArguments(ScriptClass* const* arguments, std::int32_t count)
{
    ScriptClass* klass = m_State.klass;
    klass->genericArguments = const_cast<ScriptClass**>(arguments);
    klass->genericArgumentCount = count;
    SetTypeCode(kScriptTypeGenericInst);
}

void ScriptClassBuilderBase::SetStaticConstructor(void (*constructor)())
{
    m_State.klass->staticConstructor = constructor;
}

void ScriptClassBuilderBase::AddAttribute(ScriptClass* attributeClass,
                                          ScriptAttributeFactory create)
{
    m_State.attributes.push_back({attributeClass, create});
}

ScriptMemberAttributes ScriptClassBuilderBase::AddField(const char* name, const ScriptType* type,
                                                        std::int32_t offset, std::uint16_t flags,
                                                        void* staticAddress)
{
    m_State.fields.push_back({name, type, offset, flags, staticAddress, {}});
    // The new entry is the last one: after the third field is added the size is 3 and the handle
    // holds index 2.
    return ScriptMemberAttributes(&m_State, true,
                                  static_cast<std::int32_t>(m_State.fields.size() - 1));
}

ScriptMemberAttributes ScriptClassBuilderBase::AddMethod(const ScriptMethodDescription& description)
{
    m_State.methods.push_back({description, {}});
    return ScriptMemberAttributes(&m_State, false,
                                  static_cast<std::int32_t>(m_State.methods.size() - 1));
}

void ScriptClassBuilderBase::AddExplicitImplementation(ScriptClass* interfaceClass,
                                                       std::int32_t slot, void* thunk)
{
    m_State.explicitImplementations.push_back({interfaceClass, slot, thunk, nullptr});
}

// Slot -1 marks an entry identified by method name; the overload above stores a real slot and a
// null name instead.
void ScriptClassBuilderBase::AddExplicitImplementation(ScriptClass* interfaceClass,
                                                       const char* methodName, void* thunk)
{
    m_State.explicitImplementations.push_back({interfaceClass, -1, thunk, methodName});
}

// Applies to the latest AddMethod, so call it before adding another method. With no methods yet it
// does nothing.
void ScriptClassBuilderBase::SetLastMethodSlotStorage(std::int32_t* slotStorage)
{
    if (!m_State.methods.empty())
        m_State.methods.back().description.slotStorage = slotStorage;
}

// Compares names only, so an overload with other parameters also matches. Inherited methods are
// not searched.
bool ScriptClassBuilderBase::HasMethod(const char* name) const
{
    for (const ScriptMethodBuild& method : m_State.methods)
    {
        if (std::strcmp(method.description.name, name) == 0)
            return true;
    }
    return false;
}

void ScriptApplyDelegateLayout(ScriptClassBuilderBase& builder)
{
    builder.SetParent(ScriptClassOf<System::MulticastDelegate>());
    builder.AddFlags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}

void ScriptApplyReferenceLayout(ScriptClassBuilderBase& builder, std::uint32_t instanceSize,
                                bool isRootObject)
{
    builder.SetValueType(false);
    builder.SetInstanceSize(instanceSize);
    builder.SetTypeCode(isRootObject ? kScriptTypeObject : kScriptTypeClass);
    // Only the chosen branch is evaluated, so building the root class does not ask for
    // System::Object's own class.
    builder.SetParent(isRootObject ? nullptr : ScriptClassOf<System::Object>());
    builder.SetHasReferences(true);
}

void ScriptApplyValueLayout(ScriptClassBuilderBase& builder, std::uint32_t valueSize,
                            ScriptClass* enumUnderlyingClass)
{
    builder.SetValueType(true);
    builder.AddFlags(kScriptTypeAttrSealed);
    // The size counts the object header as well as the value: with a 16-byte header, a 12-byte
    // value gives 28.
    builder.SetInstanceSize(static_cast<std::uint32_t>(kScriptObjectHeaderSize) + valueSize);
    builder.SetTypeCode(kScriptTypeValueType);
    builder.SetParent(ScriptClassOf<System::ValueType>());
    // Conservative: a value type's fields may hold references unless it is
    // an enumeration or a primitive.
    builder.SetHasReferences(true);
    // Must come last, because SetEnum replaces the ValueType parent and clears the reference flag
    // set above.
    if (enumUnderlyingClass != nullptr)
        builder.SetEnum(enumUnderlyingClass);
}
