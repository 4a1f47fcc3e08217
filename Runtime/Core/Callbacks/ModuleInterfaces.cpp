/*
 * Stores one pointer per module interface and hands it back unchanged, so the core can call a
 * module without linking to it. A macro writes each getter and setter over its own slot. The slots
 * do not own their objects: a setter overwrites the old pointer without deleting it, and storing
 * null makes the module absent again. They are plain pointers without locking, so a store must be
 * finished before other threads read.
 */
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"

namespace
{
constinit IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
constinit IAnimation* s_Animation = nullptr;
constinit IEnlighten* s_Enlighten = nullptr;
constinit IIMGUI* s_IMGUI = nullptr;
constinit IPhysics2D* s_Physics2D = nullptr;
constinit IPhysics* s_Physics = nullptr;
constinit TextRendering::ITextRendering* s_TextRendering = nullptr;
constinit IRaycast* s_Raycast = nullptr;
constinit IAudio* s_Audio = nullptr;
constinit IUmbra* s_Umbra = nullptr;
constinit IParticleSystem* s_ParticleSystem = nullptr;
} // namespace

// Name is pasted into the function names, so IRaycast gives GetIRaycast and SetIRaycast. Type is a
// separate argument because a qualified name such as TextRendering::ITextRendering cannot be
// pasted into an identifier.
#define ORVIX_MODULE_INTERFACE(Type, Name, Slot)                                                   \
    Type* Get##Name()                                                                              \
    {                                                                                              \
        return Slot;                                                                               \
    }                                                                                              \
    void Set##Name(Type* value)                                                                    \
    {                                                                                              \
        Slot = value;                                                                              \
    }

ORVIX_MODULE_INTERFACE(IAnimationStateNetworkProvider, IAnimationStateNetworkProvider,
                       s_AnimationStateNetworkProvider)
ORVIX_MODULE_INTERFACE(IAnimation, IAnimation, s_Animation)
ORVIX_MODULE_INTERFACE(IEnlighten, IEnlighten, s_Enlighten)
ORVIX_MODULE_INTERFACE(IIMGUI, IIMGUI, s_IMGUI)
ORVIX_MODULE_INTERFACE(IPhysics2D, IPhysics2D, s_Physics2D)
ORVIX_MODULE_INTERFACE(IPhysics, IPhysics, s_Physics)
ORVIX_MODULE_INTERFACE(TextRendering::ITextRendering, ITextRendering, s_TextRendering)
ORVIX_MODULE_INTERFACE(IRaycast, IRaycast, s_Raycast)
ORVIX_MODULE_INTERFACE(IAudio, IAudio, s_Audio)
ORVIX_MODULE_INTERFACE(IUmbra, IUmbra, s_Umbra)
ORVIX_MODULE_INTERFACE(IParticleSystem, IParticleSystem, s_ParticleSystem)

#undef ORVIX_MODULE_INTERFACE
