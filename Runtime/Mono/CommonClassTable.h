// The managed classes and methods that native code needs, found by name once
// each time the scripting manager is loaded (ScriptingManager::
// LoadCommonClassTable). Every later use is a member read; a row that could
// not be found stays null and its users test it. Main thread.
//
// The rows are listed once below, in the order they are filled; each list
// entry becomes a member of CommonClassTable and a lookup row.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// X(member, assembly, namespace, class, required)
#define ORVIX_COMMON_CLASS_ROWS(X)                                                                 \
    X(MonoBehaviour, kEngineAssembly, "OrvixEngine", "MonoBehaviour", true)                        \
    X(Component, kEngineAssembly, "OrvixEngine", "Component", true)                                \
    X(ScriptableObject, kEngineAssembly, "OrvixEngine", "ScriptableObject", true)                  \
    X(Vector3, kEngineAssembly, "OrvixEngine", "Vector3", true)                                    \
    X(Vector4, kEngineAssembly, "OrvixEngine", "Vector4", true)                                    \
    X(Rect, kEngineAssembly, "OrvixEngine", "Rect", true)                                          \
    X(Quaternion, kEngineAssembly, "OrvixEngine", "Quaternion", true)                              \
    X(Matrix4x4, kEngineAssembly, "OrvixEngine", "Matrix4x4", true)                                \
    X(Bounds, kEngineAssembly, "OrvixEngine", "Bounds", true)                                      \
    X(Resolution, kEngineAssembly, "OrvixEngine", "Resolution", true)                              \
    X(Particle, kEngineAssembly, "OrvixEngine", "Particle", true)                                  \
    X(Color, kEngineAssembly, "OrvixEngine", "Color", true)                                        \
    X(Camera, kEngineAssembly, "OrvixEngine", "Camera", true)                                      \
    X(RenderTexture, kEngineAssembly, "OrvixEngine", "RenderTexture", true)                        \
    X(LayerMask, kEngineAssembly, "OrvixEngine", "LayerMask", true)                                \
    X(WaitForSeconds, kEngineAssembly, "OrvixEngine", "WaitForSeconds", true)                      \
    X(WaitForFixedUpdate, kEngineAssembly, "OrvixEngine", "WaitForFixedUpdate", true)              \
    X(WaitForEndOfFrame, kEngineAssembly, "OrvixEngine", "WaitForEndOfFrame", true)                \
    X(Coroutine, kEngineAssembly, "OrvixEngine", "Coroutine", true)                                \
    X(EngineObject, kEngineAssembly, "OrvixEngine", "Object", true)                                \
    X(SerializeField, kEngineAssembly, "OrvixEngine", "SerializeField", true)                      \
    X(ISerializationCallbackReceiver, kEngineAssembly, "OrvixEngine",                              \
      "ISerializationCallbackReceiver", true)                                                      \
    X(AnimationCurve, kEngineAssembly, "OrvixEngine", "AnimationCurve", true)                      \
    X(BoneWeight, kEngineAssembly, "OrvixEngine", "BoneWeight", true)                              \
    X(AssetBundleRequest, kEngineAssembly, "OrvixEngine", "AssetBundleRequest", true)              \
    X(AsyncOperation, kEngineAssembly, "OrvixEngine", "AsyncOperation", true)                      \
    X(ResourceRequest, kEngineAssembly, "OrvixEngine", "ResourceLoadRequest", true)                \
    X(AssetBundleCreateRequest, kEngineAssembly, "OrvixEngine", "AssetBundleCreateRequest", true)  \
    X(CacheIndex, kEngineAssembly, "OrvixEngine", "CacheIndex", true)                              \
    X(Keyframe, kEngineAssembly, "OrvixEngine", "Keyframe", true)                                  \
    X(AssemblyIsEditorAssembly, kEngineAssembly, "OrvixEngine", "AssemblyIsEditorAssembly", true)  \
    X(Gradient, kEngineAssembly, "OrvixEngine", "Gradient", true)                                  \
    X(GradientColorKey, kEngineAssembly, "OrvixEngine", "GradientColorKey", true)                  \
    X(GradientAlphaKey, kEngineAssembly, "OrvixEngine", "GradientAlphaKey", true)                  \
    X(SharedBetweenAnimatorsAttribute, kEngineAssembly, "OrvixEngine",                             \
      "SharedBetweenAnimatorsAttribute", true)                                                     \
    X(StateMachineBehaviour, kEngineAssembly, "OrvixEngine", "StateMachineBehaviour", true)        \
    X(Display, kEngineAssembly, "OrvixEngine", "Display", true)                                    \
    X(SphericalHarmonicsL2, kEngineAssembly, "OrvixEngine.Rendering", "SphericalHarmonicsL2",      \
      true)                                                                                        \
    X(ReflectionProbeBlendInfo, kEngineAssembly, "OrvixEngine.Rendering",                          \
      "ReflectionProbeBlendInfo", true)                                                            \
    X(GameCenterPlatform, kEngineAssembly, kGameCenterNamespace, "GameCenterPlatform", true)       \
    X(GcAchievementData, kEngineAssembly, kGameCenterNamespace, "GcAchievementData", true)         \
    X(GcAchievementDescriptionData, kEngineAssembly, kGameCenterNamespace,                         \
      "GcAchievementDescriptionData", true)                                                        \
    X(GcScoreData, kEngineAssembly, kGameCenterNamespace, "GcScoreData", true)                     \
    X(GcUserProfileData, kEngineAssembly, kGameCenterNamespace, "GcUserProfileData", true)         \
    X(Vector2, kEngineAssembly, "OrvixEngine", "Vector2", false)                                   \
    X(RectOffset, kEngineAssembly, "OrvixEngine", "RectOffset", false)                             \
    X(Color32, kEngineAssembly, "OrvixEngine", "Color32", false)                                   \
    X(RaycastHit, kEngineAssembly, "OrvixEngine", "RaycastHit", false)                             \
    X(RaycastHit2D, kEngineAssembly, "OrvixEngine", "RaycastHit2D", false)                         \
    X(AnimationState, kEngineAssembly, "OrvixEngine", "AnimationState", false)                     \
    X(Collider, kEngineAssembly, "OrvixEngine", "Collider", false)                                 \
    X(CharacterInfo, kEngineAssembly, "OrvixEngine", "CharacterInfo", false)                       \
    X(WWW, kEngineAssembly, "OrvixEngine", "WWW", false)                                           \
    X(Mesh, kEngineAssembly, "OrvixEngine", "Mesh", false)                                         \
    X(LOD, kEngineAssembly, "OrvixEngine", "LOD", false)                                           \
    X(Collision, kEngineAssembly, "OrvixEngine", "Collision", false)                               \
    X(ContactPoint, kEngineAssembly, "OrvixEngine", "ContactPoint", false)                         \
    X(ControllerColliderHit, kEngineAssembly, "OrvixEngine", "ControllerColliderHit", false)       \
    X(Collision2D, kEngineAssembly, "OrvixEngine", "Collision2D", false)                           \
    X(ContactPoint2D, kEngineAssembly, "OrvixEngine", "ContactPoint2D", false)                     \
    X(ClothSphereColliderPair, kEngineAssembly, "OrvixEngine", "ClothSphereColliderPair", false)   \
    X(Event, kEngineAssembly, "OrvixEngine", "Event", false)                                       \
    X(RPC, kEngineAssembly, "OrvixEngine", "RPC", false)                                           \
    X(HostData, kEngineAssembly, "OrvixEngine", "HostData", false)                                 \
    X(BitStream, kEngineAssembly, "OrvixEngine", "BitStream", false)                               \
    X(NetworkPlayer, kEngineAssembly, "OrvixEngine", "NetworkPlayer", false)                       \
    X(NetworkViewID, kEngineAssembly, "OrvixEngine", "NetworkViewID", false)                       \
    X(NetworkMessageInfo, kEngineAssembly, "OrvixEngine", "NetworkMessageInfo", false)             \
    X(GUIStyle, kEngineAssembly, "OrvixEngine", "GUIStyle", false)                                 \
    X(TextGenerator, kEngineAssembly, "OrvixEngine", "TextGenerator", false)                       \
    X(Terrain, kEngineAssembly, "OrvixEngine", "Terrain", false)                                   \
    X(DetailPrototype, kEngineAssembly, "OrvixEngine", "DetailPrototype", false)                   \
    X(TreePrototype, kEngineAssembly, "OrvixEngine", "TreePrototype", false)                       \
    X(TreeInstance, kEngineAssembly, "OrvixEngine", "TreeInstance", false)                         \
    X(SplatPrototype, kEngineAssembly, "OrvixEngine", "SplatPrototype", false)                     \
    X(AnimationEvent, kEngineAssembly, "OrvixEngine", "AnimationEvent", false)                     \
    X(CachedFile, kEngineAssembly, "OrvixEngine", "CachedFile", false)                             \
    X(ImageEffectOpaque, kEngineAssembly, "OrvixEngine", "ImageEffectOpaque", false)               \
    X(ImageEffectTransformsToLDR, kEngineAssembly, "OrvixEngine", "ImageEffectTransformsToLDR",    \
      false)                                                                                       \
    X(ProceduralPropertyDescription, kEngineAssembly, "OrvixEngine",                               \
      "ProceduralPropertyDescription", false)                                                      \
    X(Animator, kEngineAssembly, "OrvixEngine", "Animator", false)                                 \
    X(AnimatorStateInfo, kEngineAssembly, "OrvixEngine", "AnimatorStateInfo", false)               \
    X(AnimatorTransitionInfo, kEngineAssembly, "OrvixEngine", "AnimatorTransitionInfo", false)     \
    X(AnimatorClipInfo, kEngineAssembly, "OrvixEngine", "AnimatorClipInfo", false)                 \
    X(SkeletonBone, kEngineAssembly, "OrvixEngine", "SkeletonBone", false)                         \
    X(HumanBone, kEngineAssembly, "OrvixEngine", "HumanBone", false)                               \
    X(UIVertex, kEngineAssembly, "OrvixEngine", "UIVertex", false)                                 \
    X(UICharInfo, kEngineAssembly, "OrvixEngine", "UICharInfo", false)                             \
    X(UILineInfo, kEngineAssembly, "OrvixEngine", "UILineInfo", false)                             \
    X(WebCamDevice, kEngineAssembly, "OrvixEngine", "WebCamDevice", false)                         \
    X(CommandBuffer, kEngineAssembly, "OrvixEngine.Rendering", "CommandBuffer", false)             \
    X(GraphicsDeviceType, kEngineAssembly, "OrvixEngine.Rendering", "GraphicsDeviceType", false)   \
    X(Playable, kEngineAssembly, kDirectorNamespace, "Playable", false)                            \
    X(AnimatorControllerPlayable, kEngineAssembly, kDirectorNamespace,                             \
      "AnimatorControllerPlayable", false)                                                         \
    X(FrameData, kEngineAssembly, kDirectorNamespace, "FrameData", false)                          \
    X(ADBannerView, kEngineAssembly, "OrvixEngine.iOS", "ADBannerView", false)                     \
    X(ADInterstitialAd, kEngineAssembly, "OrvixEngine.iOS", "ADInterstitialAd", false)             \
    X(LocalNotification, kEngineAssembly, "OrvixEngine.iOS", "LocalNotification", false)           \
    X(RemoteNotification, kEngineAssembly, "OrvixEngine.iOS", "RemoteNotification", false)         \
    X(OnDemandResourcesRequest, kEngineAssembly, "OrvixEngine.iOS", "OnDemandResourcesRequest",    \
      false)                                                                                       \
    X(IEnumerator, kCoreAssembly, "System.Collections", "IEnumerator", true)                       \
    X(Hashtable, kCoreAssembly, "System.Collections", "Hashtable", true)                           \
    X(ArrayList, kCoreAssembly, "System.Collections", "ArrayList", true)                           \
    X(IList, kCoreAssembly, "System.Collections", "IList", true)                                   \
    X(IDictionary, kCoreAssembly, "System.Collections", "IDictionary", true)                       \
    X(SystemObject, kCoreAssembly, "System", "Object", true)                                       \
    X(SystemString, kCoreAssembly, "System", "String", true)                                       \
    X(SystemInt32, kCoreAssembly, "System", "Int32", true)                                         \
    X(SystemSingle, kCoreAssembly, "System", "Single", true)                                       \
    X(SystemDouble, kCoreAssembly, "System", "Double", true)                                       \
    X(SystemByte, kCoreAssembly, "System", "Byte", true)                                           \
    X(SystemChar, kCoreAssembly, "System", "Char", true)                                           \
    X(SystemIntPtr, kCoreAssembly, "System", "IntPtr", true)                                       \
    X(SystemUInt16, kCoreAssembly, "System", "UInt16", true)                                       \
    X(SystemUInt32, kCoreAssembly, "System", "UInt32", true)                                       \
    X(SystemInt16, kCoreAssembly, "System", "Int16", true)                                         \
    X(SystemInt64, kCoreAssembly, "System", "Int64", true)                                         \
    X(SystemBoolean, kCoreAssembly, "System", "Boolean", true)                                     \
    X(MulticastDelegate, kCoreAssembly, "System", "MulticastDelegate", true)                       \
    X(DateTime, kCoreAssembly, "System", "DateTime", true)                                         \
    X(SystemEnum, kCoreAssembly, "System", "Enum", true)                                           \
    X(SerializePrivateVariables, kEngineAssembly, "OrvixEngine", "SerializePrivateVariables",      \
      true)                                                                                        \
    X(FormerlySerializedAsAttribute, kEngineAssembly, "OrvixEngine",                               \
      "FormerlySerializedAsAttribute", false)

// X(member, assembly, namespace, class, method, required)
#define ORVIX_COMMON_METHOD_ROWS(X)                                                                \
    X(OnBeforeSerialize, kEngineAssembly, "OrvixEngine", "ISerializationCallbackReceiver",         \
      "OnBeforeSerialize", true)                                                                   \
    X(OnAfterDeserialize, kEngineAssembly, "OrvixEngine", "ISerializationCallbackReceiver",        \
      "OnAfterDeserialize", true)                                                                  \
    X(GetRequiredComponents, kEngineAssembly, "OrvixEngine", "AttributeHelperEngine",              \
      "GetRequiredComponents", true)                                                               \
    X(GetParentTypeDisallowingMultipleInclusion, kEngineAssembly, "OrvixEngine",                   \
      "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", true)                  \
    X(SetupCoroutineInvokeMember, kEngineAssembly, "OrvixEngine", "SetupCoroutine",                \
      "InvokeMember", true)                                                                        \
    X(SetupCoroutineInvokeStatic, kEngineAssembly, "OrvixEngine", "SetupCoroutine",                \
      "InvokeStatic", true)                                                                        \
    X(CheckIsEditorScript, kEngineAssembly, "OrvixEngine", "AttributeHelperEngine",                \
      "CheckIsEditorScript", true)                                                                 \
    X(ExtractStackTrace, kEngineAssembly, "OrvixEngine", "StackTraceUtility", "ExtractStackTrace", \
      true)                                                                                        \
    X(ExtractStringFromExceptionInternal, kEngineAssembly, "OrvixEngine", "StackTraceUtility",     \
      "ExtractStringFromExceptionInternal", true)                                                  \
    X(PostprocessStacktrace, kEngineAssembly, "OrvixEngine", "StackTraceUtility",                  \
      "PostprocessStacktrace", true)                                                               \
    X(IEnumeratorMoveNext, kCoreAssembly, "System.Collections", "IEnumerator", "MoveNext", true)   \
    X(CallLogCallback, kEngineAssembly, "OrvixEngine", "Application", "CallLogCallback", true)     \
    X(IEnumeratorGetCurrent, kCoreAssembly, "System.Collections", "IEnumerator", "get_Current",    \
      true)                                                                                        \
    X(IDisposableDispose, kCoreAssembly, "System", "IDisposable", "Dispose", true)                 \
    X(DoSendMouseEvents, kEngineAssembly, "OrvixEngine", "SendMouseEvents", "DoSendMouseEvents",   \
      true)                                                                                        \
    X(SetProjectFolder, kEngineAssembly, "OrvixEngine", "StackTraceUtility", "SetProjectFolder",   \
      true)                                                                                        \
    X(RecreateDisplayList, kEngineAssembly, "OrvixEngine", "Display", "RecreateDisplayList", true) \
    X(FireDisplaysUpdated, kEngineAssembly, "OrvixEngine", "Display", "FireDisplaysUpdated", true) \
    X(CameraFireOnPreCull, kEngineAssembly, "OrvixEngine", "Camera", "FireOnPreCull", true)        \
    X(CameraFireOnPreRender, kEngineAssembly, "OrvixEngine", "Camera", "FireOnPreRender", true)    \
    X(CameraFireOnPostRender, kEngineAssembly, "OrvixEngine", "Camera", "FireOnPostRender", true)  \
    X(CullingGroupSendEvents, kEngineAssembly, "OrvixEngine", "CullingGroup", "SendEvents", true)  \
    X(FontInvokeTextureRebuilt, kEngineAssembly, "OrvixEngine", "Font",                            \
      "InvokeTextureRebuilt_Internal", false)                                                      \
    X(BeginGUI, kEngineAssembly, "OrvixEngine", "GUIUtility", "BeginGUI", false)                   \
    X(EndGUI, kEngineAssembly, "OrvixEngine", "GUIUtility", "EndGUI", false)                       \
    X(CallWindowDelegate, kEngineAssembly, "OrvixEngine", "GUI", "CallWindowDelegate", false)      \
    X(MakeMasterEventCurrent, kEngineAssembly, "OrvixEngine", "Event",                             \
      "Internal_MakeMasterEventCurrent", false)                                                    \
    X(SetMouseMoved, kEngineAssembly, "OrvixEngine", "SendMouseEvents", "SetMouseMoved", false)    \
    X(NetworkStaticUpdate, kNetworkingAssembly, "OrvixEngine.Networking", "NetworkIdentity",       \
      "ONetStaticUpdate", false)                                                                   \
    X(BannerWasClicked, kEngineAssembly, "OrvixEngine.iOS", "ADBannerView",                        \
      "FireBannerWasClicked", false)                                                               \
    X(BannerWasLoaded, kEngineAssembly, "OrvixEngine.iOS", "ADBannerView", "FireBannerWasLoaded",  \
      false)                                                                                       \
    X(BannerFailedToLoad, kEngineAssembly, "OrvixEngine.iOS", "ADBannerView",                      \
      "FireBannerFailedToLoad", false)                                                             \
    X(InterstitialWasLoaded, kEngineAssembly, "OrvixEngine.iOS", "ADInterstitialAd",               \
      "FireInterstitialWasLoaded", false)

// Built from the two row lists, so a new class or method is added as a row there and not as a
// member here. Class members come first, then methods, then two hand-written members that belong
// to no row; code that walks only the lists does not reach those two. All members share the m_
// prefix in one scope, so a name must be unique across both lists. That is why the two classes
// called Object appear as EngineObject and SystemObject. Inserting or moving a row shifts the
// members behind it, so everything that includes this header has to be rebuilt.
struct CommonClassTable
{
// Turns one class row into one member: the Collision row becomes `ScriptingClassPtr m_Collision =
// nullptr;`, which CreateCollisionRecord reads. Only the first argument is used, so the assembly
// and namespace constants named in the rows need not be declared for this expansion, though a
// lookup that uses them does need them. The member follows the first column and not the managed
// name: m_ResourceRequest stands for the class ResourceLoadRequest. The semicolon is part of the
// macro because the rows are listed without separators. The initializer makes a table that has not
// been filled read as null.
#define ORVIX_COMMON_CLASS_MEMBER(Member, Assembly, Namespace, Class, Required)                    \
    ScriptingClassPtr m_##Member = nullptr;
// The same for a method row, which has one more argument, the method name. The row for MoveNext of
// System.Collections.IEnumerator becomes m_IEnumeratorMoveNext. Unlike the class members it gets
// no initializer, so its state before loading comes from the default construction of
// ScriptingMethodHandle. A method row spells out its own assembly, namespace and class, so it
// needs no class row beside it: StackTraceUtility and GUIUtility occur only in the method list. A
// row holds neither a parameter count nor a signature, so by itself it cannot tell overloads of
// one name apart.
#define ORVIX_COMMON_METHOD_MEMBER(Member, Assembly, Namespace, Class, Method, Required)           \
    ScriptingMethodHandle m_##Member;
    // Each list calls the macro it is given once per row, so these two lines declare every row's
    // member, from m_MonoBehaviour to m_FormerlySerializedAsAttribute and then from
    // m_OnBeforeSerialize to m_InterstitialWasLoaded. A whole list expands on one source line, so
    // a compiler error about a duplicate name or a wrong number of arguments points here and not
    // at the row. The helper macros are undefined right after use to keep them out of including
    // files, while the lists stay defined so that other code can expand the same rows with a macro
    // of its own.
    ORVIX_COMMON_CLASS_ROWS(ORVIX_COMMON_CLASS_MEMBER)
    ORVIX_COMMON_METHOD_ROWS(ORVIX_COMMON_METHOD_MEMBER)
#undef ORVIX_COMMON_CLASS_MEMBER
#undef ORVIX_COMMON_METHOD_MEMBER

    // The image of OrvixEngine.Object (the engine assembly).
    ScriptingImagePtr m_EngineImage = nullptr;
    // The one-dimensional array class of System.Single.
    ScriptingClassPtr m_FloatArray = nullptr;
};
