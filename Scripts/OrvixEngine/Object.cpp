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

const ScriptClassRegistration<OrvixEngine::Object>
    s_Object(kEngineImage, "OrvixEngine", "Object",
             [](ScriptClassBuilder<OrvixEngine::Object>& builder)
             {
                 using OrvixEngine::Object;
                 builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
                 builder.Field("m_InstanceID", &Object::m_InstanceID, kScriptFieldPrivate);
                 builder.Field("m_CachedPtr", &Object::m_CachedPtr, kScriptFieldPrivate);
                 builder.Constructor<&Object::Ctor>();
                 builder.Method<&Object::EqualsObject>("EqualsObject", kScriptMethodPrivate);
                 builder.Method<&Object::op_Equality>("op_Equality");
                 builder.Method<&Object::op_Inequality>("op_Inequality");
                 builder.Method<&Object::op_Implicit>("op_Implicit");
                 builder.Method<&Object::HasLiveNativeObject>("HasLiveNativeObject",
                                                              kScriptMethodPrivate);
                 builder.Method<&Object::GetInstanceID>("GetInstanceID");
                 builder.Method<&Object::GetCachedPtr>("GetCachedPtr", kScriptMethodPrivate);
                 builder.Override<&Object::Equals_Impl>("Equals", System::Object::kSlotEquals);
                 builder.Override<&Object::GetHashCode_Impl>("GetHashCode",
                                                             System::Object::kSlotGetHashCode);
             });

const ScriptClassRegistration<OrvixEngine::OrvixException>
    s_OrvixException(kEngineImage, "OrvixEngine", "OrvixException",
                     [](ScriptClassBuilder<OrvixEngine::OrvixException>& builder)
                     {
                         builder.Parent<System::SystemException>();
                         builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
                     });
} // namespace
