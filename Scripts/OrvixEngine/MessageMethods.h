// The engine message methods of script components: the callbacks the engine
// finds on a script class by name (Update, Start, OnTriggerEnter, ...). A
// class deriving from MonoBehaviour registers every one of them that it
// declares itself, listed in its registration or not: a message method left
// out of ORVIX_METHODS would otherwise never be called, and nothing would
// say so. Included by MonoBehaviour.h, so every script component class sees
// it; the bodies are instantiated by the class registrations.
#pragma once

#include "Platform/ScriptRuntime/ScriptImplicitMethods.h"

#include <type_traits>

namespace OrvixEngine
{
// A forward declaration is enough here, because the base argument of std::is_base_of may be an
// incomplete type. Including MonoBehaviour.h instead would be circular: that header includes this
// one before it defines the struct.
struct MonoBehaviour;
}

// Every name the engine calls on a script component: the method-cache
// callbacks, the engine messages sent to scripts and the mouse events.
// ScriptMessageMethodsTests checks it against the engine's own tables.
#define ORVIX_SCRIPT_MESSAGE_METHODS(X)                                                            \
    X(Update)                                                                                      \
    X(LateUpdate)                                                                                  \
    X(FixedUpdate)                                                                                 \
    X(Awake)                                                                                       \
    X(Start)                                                                                       \
    X(Main)                                                                                        \
    X(OnRenderObject)                                                                              \
    X(OnEnable)                                                                                    \
    X(OnDisable)                                                                                   \
    X(OnDisableINTERNAL)                                                                           \
    X(OnRenderImage)                                                                               \
    X(OnDrawGizmos)                                                                                \
    X(OnGUI)                                                                                       \
    X(OnValidate)                                                                                  \
    X(OnSerializeNetworkView)                                                                      \
    X(OnNetworkInstantiate)                                                                        \
    X(OnDestroy)                                                                                   \
    X(OnAudioFilterRead)                                                                           \
    X(OnDidApplyAnimationProperties)                                                               \
    X(OnTriggerEnter)                                                                              \
    X(OnTriggerExit)                                                                               \
    X(OnTriggerStay)                                                                               \
    X(OnCollisionEnter)                                                                            \
    X(OnCollisionExit)                                                                             \
    X(OnCollisionStay)                                                                             \
    X(OnCollisionEnter2D)                                                                          \
    X(OnCollisionExit2D)                                                                           \
    X(OnCollisionStay2D)                                                                           \
    X(OnTriggerEnter2D)                                                                            \
    X(OnTriggerExit2D)                                                                             \
    X(OnTriggerStay2D)                                                                             \
    X(OnJointBreak)                                                                                \
    X(OnBeforeTransformParentChanged)                                                              \
    X(OnTransformParentChanged)                                                                    \
    X(OnTransformChildrenChanged)                                                                  \
    X(OnParticleCollision)                                                                         \
    X(OnBecameVisible)                                                                             \
    X(OnBecameInvisible)                                                                           \
    X(OnWillRenderObject)                                                                          \
    X(OnPreCull)                                                                                   \
    X(OnPostRender)                                                                                \
    X(OnPreRender)                                                                                 \
    X(OnControllerColliderHit)                                                                     \
    X(OnAnimatorMove)                                                                              \
    X(OnAnimatorIK)                                                                                \
    X(OnServerInitialized)                                                                         \
    X(OnPlayerConnected)                                                                           \
    X(OnConnectedToServer)                                                                         \
    X(OnPlayerDisconnected)                                                                        \
    X(OnDisconnectedFromServer)                                                                    \
    X(OnFailedToConnect)                                                                           \
    X(OnFailedToConnectToMasterServer)                                                             \
    X(OnDisconnectedFromMasterServer)                                                              \
    X(OnMasterServerEvent)                                                                         \
    X(OnLevelWasLoaded)                                                                            \
    X(OnApplicationPause)                                                                          \
    X(OnApplicationFocus)                                                                          \
    X(OnApplicationQuit)                                                                           \
    X(OnTerrainChanged)                                                                            \
    X(OnRectTransformRemoved)                                                                      \
    X(OnRectTransformDimensionsChange)                                                             \
    X(OnMovieEvent)                                                                                \
    X(OnCanvasGroupChanged)                                                                        \
    X(OnCanvasHierarchyChanged)                                                                    \
    X(OnMouseEnter)                                                                                \
    X(OnMouseOver)                                                                                 \
    X(OnMouseExit)                                                                                 \
    X(OnMouseDown)                                                                                 \
    X(OnMouseUp)                                                                                   \
    X(OnMouseUpAsButton)                                                                           \
    X(OnMouseDrag)

// One name: a plain method the class declares is registered as a method; a
// body Name_Impl it declares (an override of an inherited ORVIX_VIRTUAL) as
// an override. A class that opens the virtual itself lists it in
// ORVIX_VIRTUALS; left out, the override registered here has no inherited
// method, and the class link reports the class by name. Overloaded names
// cannot be taken by address: such a class lists the overload it means.
#define ORVIX_SCRIPT_MESSAGE_METHOD_ENTRY(Name)                                                    \
    if constexpr (requires { &T::Name; })                                                          \
    {                                                                                              \
        if constexpr (std::is_same_v<                                                              \
                          typename ScriptMemberDeclaringClass<decltype(&T::Name)>::Type, T>)       \
        {                                                                                          \
            if (!builder.HasMethod(#Name))                                                         \
                builder.template Method<&T::Name>(#Name);                                          \
        }                                                                                          \
    }                                                                                              \
    if constexpr (requires { &T::Name##_Impl; })                                                   \
    {                                                                                              \
        if constexpr (std::is_same_v<                                                              \
                          typename ScriptMemberDeclaringClass<decltype(&T::Name##_Impl)>::Type,    \
                          T>)                                                                      \
        {                                                                                          \
            if (!builder.HasMethod(#Name))                                                         \
                builder.template Override<&T::Name##_Impl>(#Name);                                 \
        }                                                                                          \
    }

// Chosen over the general ScriptImplicitMethods for classes that derive from MonoBehaviour. The
// class T must be complete where the constraint is checked, since std::is_base_of needs the full
// derived type, and this specialization must be visible before ScriptImplicitMethods is first used
// for that class, or the general template would be picked. The trait also holds for MonoBehaviour
// itself; that is harmless, as it declares none of the listed names and the declaring-class test
// drops whatever it might inherit.
template <class T>
requires std::is_base_of_v<OrvixEngine::MonoBehaviour, T>
struct ScriptImplicitMethods<T>
{
    // Adds the message methods that the builder does not hold yet. HasMethod sees only what was
    // registered before this call, so a class's own listing has to come first; run earlier, this
    // would add a listed Update and the listing would then add it again. The check goes by name
    // alone: a class that lists one method called OnTriggerEnter gets no second one from here,
    // whatever its parameters. Being a template on Builder, the body is compiled only where a
    // registration calls it.
    template <class Builder> static void Register(Builder& builder)
    {
        // Expands to two compile-time tests per name. Say Door declares Update: &Door::Update is
        // valid and its class is Door, so Method is called unless the name is taken. For a class
        // FastDoor that derives from Door and declares nothing, &FastDoor::Update still has the
        // type of a Door member, so the class test fails and nothing is added. The requires tests
        // keep names a class lacks from breaking the build; they also fail, silently, for a member
        // that is not accessible from here. The plain method is tried before the _Impl body, so it
        // wins if a class has both.
        ORVIX_SCRIPT_MESSAGE_METHODS(ORVIX_SCRIPT_MESSAGE_METHOD_ENTRY)
    }
};
