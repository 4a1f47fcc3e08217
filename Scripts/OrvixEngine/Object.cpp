// OrvixEngine.Object's identity members and its registration.
#include "Scripts/OrvixEngine/Object.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

bool OrvixEngine::Object::EqualsObject(Object* a, Object* b)
{
    if (a == nullptr && b == nullptr)
        return true;
    if (b == nullptr)
        return !HasLiveNativeObject(a);
    if (a == nullptr)
        return !HasLiveNativeObject(b);
    return a->m_InstanceID == b->m_InstanceID;
}

bool OrvixEngine::Object::Equals_Impl(System::Object* other)
{
    return EqualsObject(this, ScriptAs<Object>(other));
}

namespace
{
constexpr const char* kEngineImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::Object, kEngineImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_InstanceID, m_CachedPtr);
    ORVIX_CONSTRUCTOR();
    builder.Method<&OrvixEngine::Object::EqualsObject>("EqualsObject", kScriptMethodPrivate);
    ORVIX_METHODS(op_Equality, op_Inequality, op_Implicit);
    builder.Method<&OrvixEngine::Object::HasLiveNativeObject>("HasLiveNativeObject",
                                                              kScriptMethodPrivate);
    ORVIX_METHODS(GetInstanceID);
    builder.Method<&OrvixEngine::Object::GetCachedPtr>("GetCachedPtr", kScriptMethodPrivate);
    ORVIX_OVERRIDES(Equals, GetHashCode);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::OrvixException, kEngineImage, "OrvixEngine")
{
    builder.Parent<System::SystemException>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}
} // namespace
