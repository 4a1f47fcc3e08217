// Three singleton bases, one stored instance per closed T, none locked (main
// thread): `BehaviourSingleton<T>` keeps a component on an object of its own,
// `LazySingleton<T>` and `ClassSingleton<T>` a plain object made by T's
// parameterless constructor on the first call. The post effect derives from
// `ClassSingleton<T>`.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
// Names the object a `BehaviourSingleton<T>` makes for its component.
inline constexpr const char* kSingletonObjectPrefix = "Singleton ";

template <class T> struct BehaviourSingleton : OrvixEngine::MonoBehaviour
{
    // Weak handles: the scene owns the object, so a scene load that destroys
    // it leaves the next call to make a new one.
    static inline std::uint32_t s_ObjectReference;
    static inline std::uint32_t s_InstanceReference;

    // The live instance, or a new object named after T carrying a new T
    // component (not kept across scene loads).
    static T* get_Instance()
    {
        if (s_ObjectReference != 0)
        {
            auto* object =
                static_cast<OrvixEngine::Object*>(ScriptGCHandleGetTarget(s_ObjectReference));
            if (OrvixEngine::Object::op_Inequality(object, nullptr))
                return static_cast<T*>(ScriptGCHandleGetTarget(s_InstanceReference));
        }
        auto* object = ScriptNew<OrvixEngine::GameObject>();
        object->set_name(
            System::String::Concat(kSingletonObjectPrefix, ScriptTypeObjectOf<T>()->get_Name()));
        auto* instance =
            ScriptCast<T>(object->Internal_AddComponentWithType(ScriptTypeObjectOf<T>()));
        ScriptGCHandleFree(s_ObjectReference);
        ScriptGCHandleFree(s_InstanceReference);
        s_ObjectReference = ScriptGCHandleNew(object, kScriptGCHandleWeak);
        s_InstanceReference = ScriptGCHandleNew(instance, kScriptGCHandleWeak);
        return instance;
    }

    static void Register(ScriptClassBuilder<BehaviourSingleton>& builder)
    {
        builder.template Parent<OrvixEngine::MonoBehaviour>();
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
        builder.template GenericArguments<T>();
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<BehaviourSingleton>("BehaviourSingleton`1",
                                                     &BehaviourSingleton::Register);
};

template <class T> struct LazySingleton : System::Object
{
    static inline T* s_Instance;

    static T* get_Instance()
    {
        if (s_Instance == nullptr)
            s_Instance = ScriptNew<T>();
        return s_Instance;
    }

    static void Register(ScriptClassBuilder<LazySingleton>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
        builder.template GenericArguments<T>();
        builder.StaticField("instance", &s_Instance, kScriptFieldPrivate);
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<LazySingleton>("LazySingleton`1", &LazySingleton::Register);
};

template <class T> struct ClassSingleton : System::Object
{
    static inline T* s_Instance;

    // Made by T's parameterless constructor on the first call.
    static T* get_Instance()
    {
        if (AreSame<System::Object>(nullptr, s_Instance))
            s_Instance = ScriptNew<T>();
        return s_Instance;
    }

    // Same object, or both null.
    template <class U> static bool AreSame(U* a, U* b) { return a == b; }

    static void Register(ScriptClassBuilder<ClassSingleton>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
        builder.template GenericArguments<T>();
        builder.StaticField("instance", &s_Instance, kScriptFieldPrivate);
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<ClassSingleton>("ClassSingleton`1", &ClassSingleton::Register);
};
} // namespace Kelvandor
