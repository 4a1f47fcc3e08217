// Engine messages: the named notifications that components of a GameObject
// send one another (contacts, transform changes, mesh changes, visibility,
// application events). Each is a static EngineMessageInfo with a parameter
// kind and options; at start-up the messages outside option bit 1 get dense
// indices in byte-wise name order (MessageDispatchTable.h). The records live
// from static initialisation to process exit; their indices are written once
// on the main thread at start-up and only read afterwards.
#pragma once

#include <cstddef>

enum MessageOptions : int
{
    // Classes that run scripts handle it through a script method of the same
    // name.
    kMessageSendToScripts = 1,
    // Takes no part in the dispatch table (no index).
    kMessageOutsideDispatchTable = 2,
    // Not delivered to a script behaviour that is disabled.
    kMessageSkipDisabledScripts = 4,
};

// Parameter kinds at and above 100000; any other non-zero kind is the class
// ID of an object passed as the parameter.
enum MessageParameterKind : int
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterControllerColliderHit = 100003,
    kMessageParameterCollision = 100004,
    // 100005, 100006, 100008 and 100009 pass between native components only.
    kMessageParameterVelocityChange = 100005,
    kMessageParameterAnimatorMoveBuiltin = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerToggle = 100009,
};

struct EngineMessageInfo
{
    constexpr EngineMessageInfo(const char* messageName, int kind, int messageOptions,
                                const char* scriptTypeName = nullptr)
        : name(messageName), scriptParameterTypeName(scriptTypeName), parameterKind(kind),
          options(messageOptions)
    {
    }

    const char* name;
    // The script type an integer parameter reaches scripts as, or null.
    const char* scriptParameterTypeName;
    // -1 until the dispatch table assigns indices.
    int messageIndex = -1;
    int parameterKind;
    int options;
    // Links of the message list.
    EngineMessageInfo* previous = nullptr;
    EngineMessageInfo* next = nullptr;
};

// A doubly linked list of message records (not owned).
class EngineMessageList
{
public:
    // A record is in at most one list at a time.
    void PushBack(EngineMessageInfo& message);
    void Remove(EngineMessageInfo& message);
    EngineMessageInfo* GetFirst() const { return m_First; }
    std::size_t GetSize() const { return m_Size; }

private:
    EngineMessageInfo* m_First = nullptr;
    EngineMessageInfo* m_Last = nullptr;
    std::size_t m_Size = 0;
};

// The engine's 69 messages in table order (built on first use).
EngineMessageList& GetMessageList();

extern EngineMessageInfo kMessageOnTriggerEnter;
extern EngineMessageInfo kMessageOnTriggerExit;
extern EngineMessageInfo kMessageOnTriggerStay;
extern EngineMessageInfo kMessageOnCollisionEnter;
extern EngineMessageInfo kMessageOnCollisionExit;
extern EngineMessageInfo kMessageOnCollisionStay;
extern EngineMessageInfo kMessageOnCollisionEnter2D;
extern EngineMessageInfo kMessageOnCollisionExit2D;
extern EngineMessageInfo kMessageOnCollisionStay2D;
extern EngineMessageInfo kMessageOnTriggerEnter2D;
extern EngineMessageInfo kMessageOnTriggerExit2D;
extern EngineMessageInfo kMessageOnTriggerStay2D;
extern EngineMessageInfo kMessageOnJointBreak;
extern EngineMessageInfo kMessageOnTransformChanged;
extern EngineMessageInfo kMessageOnBeforeTransformParentChanged;
extern EngineMessageInfo kMessageOnTransformParentChanged;
extern EngineMessageInfo kMessageOnTransformChildrenChanged;
extern EngineMessageInfo kMessageOnParticleCollision;
extern EngineMessageInfo kMessageOnDidModifyMeshValidity;
extern EngineMessageInfo kMessageOnDidModifyMeshDelete;
extern EngineMessageInfo kMessageOnDidModifyMeshBounds;
extern EngineMessageInfo kMessageOnDidModifyMesh;
extern EngineMessageInfo kMessageOnLayersChanged;
extern EngineMessageInfo kMessageOnDestroyedComponent;
extern EngineMessageInfo kMessageOnDidAddComponent;
extern EngineMessageInfo kMessageOnDidRemoveComponent;
extern EngineMessageInfo kMessageOnBecameVisible;
extern EngineMessageInfo kMessageOnBecameInvisible;
extern EngineMessageInfo kMessageOnWillRenderObject;
extern EngineMessageInfo kMessageOnPreCull;
extern EngineMessageInfo kMessageOnPostRender;
extern EngineMessageInfo kMessageOnPreRender;
extern EngineMessageInfo kMessageOnControllerColliderHit;
extern EngineMessageInfo kMessageOnAnimatorMove;
extern EngineMessageInfo kMessageOnAnimatorMoveBuiltin;
extern EngineMessageInfo kMessageOnAnimatorIK;
extern EngineMessageInfo kMessageForceRecreateCollider;
extern EngineMessageInfo kMessageOnServerInitialized;
extern EngineMessageInfo kMessageOnPlayerConnected;
extern EngineMessageInfo kMessageOnConnectedToServer;
extern EngineMessageInfo kMessageOnPlayerDisconnected;
extern EngineMessageInfo kMessageOnDisconnectedFromServer;
extern EngineMessageInfo kMessageOnFailedToConnect;
extern EngineMessageInfo kMessageOnFailedToConnectToMasterServer;
extern EngineMessageInfo kMessageOnDisconnectedFromMasterServer;
extern EngineMessageInfo kMessageOnMasterServerEvent;
extern EngineMessageInfo kMessageOnLevelWasLoaded;
extern EngineMessageInfo kMessageOnApplicationPause;
extern EngineMessageInfo kMessageOnApplicationFocus;
extern EngineMessageInfo kMessageOnApplicationQuit;
extern EngineMessageInfo kMessageOnTerrainChanged;
extern EngineMessageInfo kMessageOnDidModifyAnimatorController;
extern EngineMessageInfo kMessageOnDidModifyMotion;
extern EngineMessageInfo kMessageOnDidDeleteMotion;
extern EngineMessageInfo kMessageOnDidVelocityChange;
extern EngineMessageInfo kMessageOnDidModifyAvatar;
extern EngineMessageInfo kMessageOnRectTransformRemoved;
extern EngineMessageInfo kMessageOnDidModifyAudioMixer;
extern EngineMessageInfo kMessageOnChangeAudioMixerFloat;
extern EngineMessageInfo kMessageOnChangeAudioMixerMute;
extern EngineMessageInfo kMessageOnChangeAudioMixerSolo;
extern EngineMessageInfo kMessageOnChangeAudioMixerBypassGroupEffects;
extern EngineMessageInfo kMessageOnChangeAudioMixerBypassSingleEffect;
extern EngineMessageInfo kMessageOnRectTransformDimensionsChange;
extern EngineMessageInfo kMessageOnMovieEvent;
extern EngineMessageInfo kMessageOnCanvasGroupChanged;
extern EngineMessageInfo kMessageOnCanvasHierarchyChanged;
extern EngineMessageInfo kMessageOnDidDeleteBillboard;
extern EngineMessageInfo kMessageOnDidModifyBillboardBounds;
