/*
 * Defines the engine's message records and links them into one shared list. Each record is filled
 * at compile time with a name, a parameter kind, option bits and, for some integer parameters, a
 * script type name. The pointer table below fixes the list order, and GetMessageList walks it
 * once, on first use, to chain the records through their own previous and next links. The list
 * owns nothing, so the records must outlive it, which their static storage ensures. Dispatch
 * indices are not set here: they stay -1 until the dispatch table writes them into the same
 * records.
 */
#include "Runtime/Core/Objects/Messages/EngineMessages.h"

// The engine's messages, in table order. Class 226 (billboards) is not
// registered in this engine.
constinit EngineMessageInfo kMessageOnTriggerEnter("OnTriggerEnter", 56, 1); // Collider
constinit EngineMessageInfo kMessageOnTriggerExit("OnTriggerExit", 56, 1);   // Collider
constinit EngineMessageInfo kMessageOnTriggerStay("OnTriggerStay", 56, 1);   // Collider
// Kinds are compared for equality when the dispatch table is built. A native handler for this
// message therefore has to be registered with 100004, or with 0 to skip the comparison; the
// Collider kind 56 of the trigger messages would be reported as a mismatch.
constinit EngineMessageInfo kMessageOnCollisionEnter("OnCollisionEnter", kMessageParameterCollision,
                                                     1);
constinit EngineMessageInfo kMessageOnCollisionExit("OnCollisionExit", kMessageParameterCollision,
                                                    1);
constinit EngineMessageInfo kMessageOnCollisionStay("OnCollisionStay", kMessageParameterCollision,
                                                    1);
// The 2D contacts have a kind of their own, 100007, so a handler registered with the 3D kind
// 100004 does not match them.
constinit EngineMessageInfo kMessageOnCollisionEnter2D("OnCollisionEnter2D",
                                                       kMessageParameterCollision2D, 1);
constinit EngineMessageInfo kMessageOnCollisionExit2D("OnCollisionExit2D",
                                                      kMessageParameterCollision2D, 1);
constinit EngineMessageInfo kMessageOnCollisionStay2D("OnCollisionStay2D",
                                                      kMessageParameterCollision2D, 1);
constinit EngineMessageInfo kMessageOnTriggerEnter2D("OnTriggerEnter2D", 53, 1); // Collider2D
constinit EngineMessageInfo kMessageOnTriggerExit2D("OnTriggerExit2D", 53, 1);   // Collider2D
constinit EngineMessageInfo kMessageOnTriggerStay2D("OnTriggerStay2D", 53, 1);   // Collider2D
constinit EngineMessageInfo kMessageOnJointBreak("OnJointBreak", kMessageParameterFloat, 1);
// Options 0 leave out the script bit, so a class that has only a fallback handler is not marked as
// handling this message; it takes a native handler. The message still gets a dispatch index,
// because only option bit 2 prevents that.
constinit EngineMessageInfo kMessageOnTransformChanged("OnTransformChanged", kMessageParameterInt,
                                                       0);
constinit EngineMessageInfo kMessageOnBeforeTransformParentChanged("OnBeforeTransformParentChanged",
                                                                   kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnTransformParentChanged("OnTransformParentChanged",
                                                             kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnTransformChildrenChanged("OnTransformChildrenChanged",
                                                               kMessageParameterNone, 1);
// The two ones mean different things: the first is class ID 1 as the parameter kind, the second is
// the script option bit.
constinit EngineMessageInfo kMessageOnParticleCollision("OnParticleCollision", 1, 1); // GameObject
constinit EngineMessageInfo kMessageOnDidModifyMeshValidity("OnDidModifyMeshValidity",
                                                            kMessageParameterNone, 0);
// Unlike the other mesh messages here, this one carries an object, so its native handlers are
// registered with kind 43 or 0.
constinit EngineMessageInfo kMessageOnDidModifyMeshDelete("OnDidModifyMeshDelete", 43, 0); // Mesh
constinit EngineMessageInfo kMessageOnDidModifyMeshBounds("OnDidModifyMeshBounds",
                                                          kMessageParameterNone, 0);
constinit EngineMessageInfo kMessageOnDidModifyMesh("OnDidModifyMesh", kMessageParameterNone, 0);
constinit EngineMessageInfo kMessageOnLayersChanged("OnLayersChanged", kMessageParameterNone, 0);
// Option value 2 keeps this record out of the dispatch table. Its messageIndex stays -1, a lookup
// by name does not find it, and RegisterNativeHandler rejects it for lack of an index.
constinit EngineMessageInfo kMessageOnDestroyedComponent("OnDestroyedComponent",
                                                         kMessageParameterNone, 2);
// Here the 2 is the parameter kind, the class ID of Component, and not the option value 2 of the
// record above. The options are 0, so this message does take an index.
constinit EngineMessageInfo kMessageOnDidAddComponent("OnDidAddComponent", 2, 0);       // Component
constinit EngineMessageInfo kMessageOnDidRemoveComponent("OnDidRemoveComponent", 2, 0); // Component
constinit EngineMessageInfo kMessageOnBecameVisible("OnBecameVisible", kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnBecameInvisible("OnBecameInvisible", kMessageParameterNone,
                                                      1);
// Options 5 are 4 + 1: the message goes to scripts, but not to a script behaviour that is
// disabled. The messages with options 1 lack that restriction.
constinit EngineMessageInfo kMessageOnWillRenderObject("OnWillRenderObject", kMessageParameterNone,
                                                       5);
constinit EngineMessageInfo kMessageOnPreCull("OnPreCull", kMessageParameterNone, 5);
constinit EngineMessageInfo kMessageOnPostRender("OnPostRender", kMessageParameterNone, 5);
constinit EngineMessageInfo kMessageOnPreRender("OnPreRender", kMessageParameterNone, 5);
constinit EngineMessageInfo kMessageOnControllerColliderHit("OnControllerColliderHit",
                                                            kMessageParameterControllerColliderHit,
                                                            1);
constinit EngineMessageInfo kMessageOnAnimatorMove("OnAnimatorMove", kMessageParameterNone, 5);
// Kind 100006 passes between native components only, which fits options 0. The name extends
// OnAnimatorMove, and a prefix sorts before the longer name, so the two are separate messages with
// neighbouring dispatch indices.
constinit EngineMessageInfo kMessageOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin",
                                                          kMessageParameterAnimatorMoveBuiltin, 0);
constinit EngineMessageInfo kMessageOnAnimatorIK("OnAnimatorIK", kMessageParameterInt, 5);
// Table position and dispatch index are unrelated. This is the one name here that does not start
// with "On", and 'F' sorts before 'O', so it gets index 0 although it stands in the middle of the
// table; OnAnimatorIK follows with 1.
constinit EngineMessageInfo kMessageForceRecreateCollider("ForceRecreateCollider",
                                                          kMessageParameterNone, 0);
// Native code passes a plain integer, and the last argument names the script type that it reaches
// scripts as. A second record of the same message name would have to give the same type name, or a
// conflict is reported.
constinit EngineMessageInfo kMessageOnServerInitialized("OnServerInitialized", kMessageParameterInt,
                                                        1, "NetworkPlayer");
constinit EngineMessageInfo kMessageOnPlayerConnected("OnPlayerConnected", kMessageParameterInt, 1,
                                                      "NetworkPlayer");
constinit EngineMessageInfo kMessageOnConnectedToServer("OnConnectedToServer",
                                                        kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnPlayerDisconnected("OnPlayerDisconnected",
                                                         kMessageParameterInt, 1, "NetworkPlayer");
constinit EngineMessageInfo kMessageOnDisconnectedFromServer("OnDisconnectedFromServer",
                                                             kMessageParameterInt, 1,
                                                             "NetworkDisconnection");
// A script type may be shared by several messages, as it is with the next record, since the
// conflict check compares only records of equal name.
constinit EngineMessageInfo kMessageOnFailedToConnect("OnFailedToConnect", kMessageParameterInt, 1,
                                                      "NetworkConnectionError");
constinit EngineMessageInfo
    kMessageOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kMessageParameterInt,
                                            1, "NetworkConnectionError");
constinit EngineMessageInfo kMessageOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer",
                                                                   kMessageParameterInt, 1,
                                                                   "NetworkDisconnection");
constinit EngineMessageInfo kMessageOnMasterServerEvent("OnMasterServerEvent", kMessageParameterInt,
                                                        1, "MasterServerEvent");
// Without a script type name the pointer stays null, and the conflict check treats null as equal
// only to null.
constinit EngineMessageInfo kMessageOnLevelWasLoaded("OnLevelWasLoaded", kMessageParameterInt, 1);
constinit EngineMessageInfo kMessageOnApplicationPause("OnApplicationPause", kMessageParameterBool,
                                                       1);
constinit EngineMessageInfo kMessageOnApplicationFocus("OnApplicationFocus", kMessageParameterBool,
                                                       1);
constinit EngineMessageInfo kMessageOnApplicationQuit("OnApplicationQuit", kMessageParameterNone,
                                                      1);
constinit EngineMessageInfo kMessageOnTerrainChanged("OnTerrainChanged", kMessageParameterInt, 1,
                                                     "TerrainChangedFlags");
constinit EngineMessageInfo kMessageOnDidModifyAnimatorController("OnDidModifyAnimatorController",
                                                                  kMessageParameterNone, 0);
constinit EngineMessageInfo kMessageOnDidModifyMotion("OnDidModifyMotion", kMessageParameterNone,
                                                      0);
constinit EngineMessageInfo kMessageOnDidDeleteMotion("OnDidDeleteMotion", kMessageParameterNone,
                                                      0);
// Option 4 stands without the script bit, so a fallback handler alone does not mark a class as
// handling this message, and kind 100005 stays between native components.
constinit EngineMessageInfo kMessageOnDidVelocityChange("OnDidVelocityChange",
                                                        kMessageParameterVelocityChange, 4);
constinit EngineMessageInfo kMessageOnDidModifyAvatar("OnDidModifyAvatar", kMessageParameterNone,
                                                      0);
constinit EngineMessageInfo kMessageOnRectTransformRemoved("OnRectTransformRemoved",
                                                           kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnDidModifyAudioMixer("OnDidModifyAudioMixer",
                                                          kMessageParameterNone, 0);
constinit EngineMessageInfo kMessageOnChangeAudioMixerFloat("OnChangeAudioMixerFloat",
                                                            kMessageParameterAudioMixerFloat, 0);
// The mute, solo and two bypass messages share kind 100009, so the kind alone does not tell which
// of them arrived.
constinit EngineMessageInfo kMessageOnChangeAudioMixerMute("OnChangeAudioMixerMute",
                                                           kMessageParameterAudioMixerToggle, 0);
constinit EngineMessageInfo kMessageOnChangeAudioMixerSolo("OnChangeAudioMixerSolo",
                                                           kMessageParameterAudioMixerToggle, 0);
constinit EngineMessageInfo
    kMessageOnChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects",
                                                 kMessageParameterAudioMixerToggle, 0);
constinit EngineMessageInfo
    kMessageOnChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect",
                                                 kMessageParameterAudioMixerToggle, 0);
constinit EngineMessageInfo
    kMessageOnRectTransformDimensionsChange("OnRectTransformDimensionsChange",
                                            kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnMovieEvent("OnMovieEvent", kMessageParameterInt, 1);
constinit EngineMessageInfo kMessageOnCanvasGroupChanged("OnCanvasGroupChanged",
                                                         kMessageParameterNone, 1);
constinit EngineMessageInfo kMessageOnCanvasHierarchyChanged("OnCanvasHierarchyChanged",
                                                             kMessageParameterNone, 1);
// The message takes a dispatch index even though class 226 is not registered: index assignment
// looks at names and options, not at the class of the parameter.
constinit EngineMessageInfo kMessageOnDidDeleteBillboard("OnDidDeleteBillboard", 226,
                                                         0); // class 226, not registered here
constinit EngineMessageInfo kMessageOnDidModifyBillboardBounds("OnDidModifyBillboardBounds", 226,
                                                               0); // class 226, not registered here

namespace
{
// A new message needs its definition above and an entry here; a record left out is not in the list
// and keeps index -1. The order is the order of the list, and for two records of one name the
// earlier one would win. Each record may appear once only, since it has a single pair of links.
EngineMessageInfo* const kEngineMessages[] = {
    &kMessageOnTriggerEnter,
    &kMessageOnTriggerExit,
    &kMessageOnTriggerStay,
    &kMessageOnCollisionEnter,
    &kMessageOnCollisionExit,
    &kMessageOnCollisionStay,
    &kMessageOnCollisionEnter2D,
    &kMessageOnCollisionExit2D,
    &kMessageOnCollisionStay2D,
    &kMessageOnTriggerEnter2D,
    &kMessageOnTriggerExit2D,
    &kMessageOnTriggerStay2D,
    &kMessageOnJointBreak,
    &kMessageOnTransformChanged,
    &kMessageOnBeforeTransformParentChanged,
    &kMessageOnTransformParentChanged,
    &kMessageOnTransformChildrenChanged,
    &kMessageOnParticleCollision,
    &kMessageOnDidModifyMeshValidity,
    &kMessageOnDidModifyMeshDelete,
    &kMessageOnDidModifyMeshBounds,
    &kMessageOnDidModifyMesh,
    &kMessageOnLayersChanged,
    &kMessageOnDestroyedComponent,
    &kMessageOnDidAddComponent,
    &kMessageOnDidRemoveComponent,
    &kMessageOnBecameVisible,
    &kMessageOnBecameInvisible,
    &kMessageOnWillRenderObject,
    &kMessageOnPreCull,
    &kMessageOnPostRender,
    &kMessageOnPreRender,
    &kMessageOnControllerColliderHit,
    &kMessageOnAnimatorMove,
    &kMessageOnAnimatorMoveBuiltin,
    &kMessageOnAnimatorIK,
    &kMessageForceRecreateCollider,
    &kMessageOnServerInitialized,
    &kMessageOnPlayerConnected,
    &kMessageOnConnectedToServer,
    &kMessageOnPlayerDisconnected,
    &kMessageOnDisconnectedFromServer,
    &kMessageOnFailedToConnect,
    &kMessageOnFailedToConnectToMasterServer,
    &kMessageOnDisconnectedFromMasterServer,
    &kMessageOnMasterServerEvent,
    &kMessageOnLevelWasLoaded,
    &kMessageOnApplicationPause,
    &kMessageOnApplicationFocus,
    &kMessageOnApplicationQuit,
    &kMessageOnTerrainChanged,
    &kMessageOnDidModifyAnimatorController,
    &kMessageOnDidModifyMotion,
    &kMessageOnDidDeleteMotion,
    &kMessageOnDidVelocityChange,
    &kMessageOnDidModifyAvatar,
    &kMessageOnRectTransformRemoved,
    &kMessageOnDidModifyAudioMixer,
    &kMessageOnChangeAudioMixerFloat,
    &kMessageOnChangeAudioMixerMute,
    &kMessageOnChangeAudioMixerSolo,
    &kMessageOnChangeAudioMixerBypassGroupEffects,
    &kMessageOnChangeAudioMixerBypassSingleEffect,
    &kMessageOnRectTransformDimensionsChange,
    &kMessageOnMovieEvent,
    &kMessageOnCanvasGroupChanged,
    &kMessageOnCanvasHierarchyChanged,
    &kMessageOnDidDeleteBillboard,
    &kMessageOnDidModifyBillboardBounds,
};
// Fails the build when the number of entries changes, so that the count is updated on purpose. Of
// the 69 messages one is outside the dispatch table, which leaves 68 indices, 0 to 67.
static_assert(sizeof(kEngineMessages) / sizeof(kEngineMessages[0]) == 69, "69 engine messages");
} // namespace

// The record's links are overwritten without a look at their old values, so a record that is
// already in a list must be removed first. Adding A to an empty list makes it both first and last;
// adding B then sets A.next to B, B.previous to A and the last pointer to B.
void EngineMessageList::PushBack(EngineMessageInfo& message)
{
    message.previous = m_Last;
    message.next = nullptr;
    if (m_Last != nullptr)
        m_Last->next = &message;
    else
        m_First = &message;
    // Must come after the lines above, which still need the old last record.
    m_Last = &message;
    ++m_Size;
}

// The record must be in this list or in none. Removing B from A, B, C links A and C to each other
// and lowers the size to 2. No search is needed, as the record's own links lead to its neighbours.
void EngineMessageList::Remove(EngineMessageInfo& message)
{
    // No previous link means either the first record or an unlinked one, and the comparison with
    // m_First tells them apart.
    if (message.previous != nullptr)
        message.previous->next = message.next;
    else if (m_First == &message)
        m_First = message.next;
    else
        return; // not in this list
    // For the last record the end moves back by one. If it was also the only record, both ends are
    // null afterwards.
    if (message.next != nullptr)
        message.next->previous = message.previous;
    else
        m_Last = message.previous;
    // Cleared links let the record be added again. They also make a second Remove of it end in the
    // early return above, so the size is not lowered twice.
    message.previous = nullptr;
    message.next = nullptr;
    --m_Size;
}

// The local static is initialised exactly once, at the first call, even if several threads arrive
// together. All callers share the one list, and through it the records that receive their indices.
EngineMessageList& GetMessageList()
{
    // The records are constant-initialised, so linking them on first use
    // depends on no other static initialisation.
    static EngineMessageList s_List = []
    {
        EngineMessageList list;
        for (EngineMessageInfo* message : kEngineMessages)
            list.PushBack(*message);
        // The list may be returned by value because the records link to one another and never
        // point back to the list object; its two end pointers and its size are all that has to
        // carry over.
        return list;
    }();
    return s_List;
}
