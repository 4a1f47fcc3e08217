// Native bodies of OrvixEngine.Application, and the delivery of reported log
// messages to the script log handlers (Application.CallLogCallback).
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/Screenshot.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Reachability.h"
#include "Platform/UIKit/URLOpener.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/RuntimePlatform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/LogDelivery.h"
#include "artifacts/generated/common/runtime/ScriptAsyncOperation.h"

#include <cstdint>
#include <string>

namespace
{
constexpr const char kEngineVersionText[] = "7.4.2p3";

// A worker that reports while the threaded flag is set runs the handlers on
// its own stack, so it must be attached for the call. A thread that is
// attached already (the main thread, the loading thread) keeps its
// attachment; one attached here is detached again afterwards.
class LogDeliveryAttachment
{
public:
    // Leaves one of three states: attached before (usable, nothing to undo), attached here
    // (usable, detach owed) or failed (not usable, nothing to undo).
    explicit LogDeliveryAttachment(ScriptingDomainPtr domain)
    {
        // The test has to come before the attach, since afterwards an earlier attachment could not
        // be told from one made here.
        if (ScriptingThreadCurrent() != nullptr)
        {
            // m_Attached stays false on this path, which is what keeps the destructor from
            // detaching a thread that others still use for scripts.
            m_Usable = true;
            return;
        }
        // A null result means that the attach failed; both flags then stay false and the
        // destructor does nothing.
        m_Attached = AttachCurrentThreadToScripting(domain) != nullptr;
        m_Usable = m_Attached;
    }
    ~LogDeliveryAttachment()
    {
        // Detaches only what this object attached. Without the test, a log message from the main
        // thread would end that thread's own attachment.
        if (m_Attached)
            DetachCurrentThreadFromScripting();
    }
    // A copy would carry m_Attached along and detach the same thread a second time.
    LogDeliveryAttachment(const LogDeliveryAttachment&) = delete;
    LogDeliveryAttachment& operator=(const LogDeliveryAttachment&) = delete;

    // To be asked before any managed call is made under this object; construction does not report
    // failure in another way.
    bool IsUsable() const { return m_Usable; }

private:
    // True only when the constructor made the attachment, so it stands for the detach still owed.
    bool m_Attached = false;
    // True when the thread may run managed code, whoever attached it.
    bool m_Usable = false;
};

// Only passes on a request and returns to the script, which carries on after the call. Without an
// InputManager the request is dropped.
void ApplicationQuitBody()
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(true);
}

std::int32_t ApplicationGetLoadedLevelBody()
{
    return GetLoadedLevelState().loadedLevel;
}

// The name's characters need to live only until the managed string has been made; a temporary
// returned by the getter lasts to the end of the full expression, which covers that. The path
// getters below rely on the same rule.
ScriptingStringPtr ApplicationGetLoadedLevelNameBody()
{
    return ScriptingStringNew(GetLoadedLevelName().c_str());
}

// The handle takes over the caller's reference of the load; null when the
// scene could not be queued.
ScriptingObjectPtr ApplicationLoadLevelAsyncBody(ICallString name, std::int32_t index,
                                                 ScriptingBool additive,
                                                 ScriptingBool mustCompleteNextFrame)
{
    // Script booleans arrive as integers and are reduced with != 0, so any non-zero value counts
    // as set. Name and index are both passed on; the choice between them is not made here.
    LoadSceneOperation* operation =
        LoadLevelAsync(name.ToUTF8(), index, additive != 0, mustCompleteNextFrame != 0);
    return NewScriptAsyncOperation(operation);
}

// Fixed, because this body serves a running player; no state is consulted.
ScriptingBool ApplicationGetIsPlayingBody()
{
    return 1;
}

// Fixed at false for the same reason as isPlaying is fixed at true.
ScriptingBool ApplicationGetIsEditorBody()
{
    return 0;
}

std::int32_t ApplicationGetPlatformBody()
{
    return GetRuntimePlatform();
}

// Derived from the same platform value that get_platform returns, so the two answers cannot
// disagree.
ScriptingBool ApplicationGetIsWebPlayerBody()
{
    return IsWebPlayerPlatform(GetRuntimePlatform()) ? 1 : 0;
}

ScriptingStringPtr ApplicationGetDataPathBody()
{
    return ScriptingStringNew(GetDataPath().c_str());
}

ScriptingStringPtr ApplicationGetStreamingAssetsPathBody()
{
    return ScriptingStringNew(GetStreamingAssetsPath().c_str());
}

ScriptingStringPtr ApplicationGetPersistentDataPathBody()
{
    return ScriptingStringNew(GetPersistentDataPath().c_str());
}

ScriptingStringPtr ApplicationGetAbsoluteURLBody()
{
    // The settings object may not exist; the script then gets an empty string rather than null, so
    // it can use the result without a null test.
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return ScriptingStringNew(settings != nullptr ? settings->GetAbsoluteURL().c_str() : "");
}

// Runs nothing: the script text is only written to the log, as an ordinary message without a file
// or line.
void ApplicationInternalExternalCallBody(ICallString script)
{
    // The text is an argument and not the format, so percent signs in it are printed as they are.
    // A script of foo(1) is logged as "External Call: foo(1)".
    const std::string text = FormatString("External Call: %s", script.ToUTF8().c_str());
    ReportLogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0);
}

ScriptingStringPtr ApplicationGetOrvixVersionBody()
{
    return ScriptingStringNew(kEngineVersionText);
}

ScriptingStringPtr ApplicationGetBundleIdentifierBody()
{
    return ScriptingStringNew(GetBundleIdentifier().c_str());
}

void ApplicationCaptureScreenshotBody(ICallString fileName, std::int32_t superSize)
{
    // The local keeps the converted name alive until RequestScreenshot has returned, as the call
    // gets only a pointer into it.
    const std::string text = fileName.ToUTF8();
    RequestScreenshot(text.c_str(), superSize);
}

void ApplicationOpenURLBody(ICallString url)
{
    const std::string text = url.ToUTF8();
    // Null and empty stay distinct: a null url arrives as a null pointer, an empty one as a
    // pointer to an empty string. The converted text alone could not carry that difference.
    OpenURL(url.IsNull() ? nullptr : text.c_str());
}

std::int32_t ApplicationGetTargetFrameRateBody()
{
    return GetTargetFrameRate();
}

// Zero and negative rates are passed on as they are; no limit is applied at this point.
void ApplicationSetTargetFrameRateBody(std::int32_t rate)
{
    SetTargetFrameRate(rate);
}

// Switches delivery to the script handlers on or off as a whole; the handlers themselves are not
// seen here.
void ApplicationSetLogCallbackDefinedBody(ScriptingBool defined, ScriptingBool threaded)
{
    // A null callback stops the delivery. The threaded flag is passed in both cases and is what
    // lets DeliverLogToScripts run on a worker's stack, the case LogDeliveryAttachment exists for.
    SetLogTypeCallback(defined != 0 ? &DeliverLogToScripts : nullptr, threaded != 0);
}

std::int32_t ApplicationGetInternetReachabilityBody()
{
    return GetInternetReachability();
}

// The text must spell the managed namespace, class and method exactly, as the runtime finds the
// body by it. The cast drops the signature, so parameters and return type must be kept in step
// with the managed declaration by hand; this goes for each registration below.
void Register_OrvixEngine_Application_Quit()
{
    AddInternalCall("OrvixEngine.Application::Quit",
                    reinterpret_cast<const void*>(&ApplicationQuitBody));
}
void Register_OrvixEngine_Application_get_loadedLevel()
{
    AddInternalCall("OrvixEngine.Application::get_loadedLevel",
                    reinterpret_cast<const void*>(&ApplicationGetLoadedLevelBody));
}
void Register_OrvixEngine_Application_get_loadedLevelName()
{
    AddInternalCall("OrvixEngine.Application::get_loadedLevelName",
                    reinterpret_cast<const void*>(&ApplicationGetLoadedLevelNameBody));
}
// The body takes four arguments in the managed order: name, index, additive,
// mustCompleteNextFrame. A swap of the two flags would compile and only show in behaviour.
void Register_OrvixEngine_Application_LoadLevelAsync()
{
    AddInternalCall("OrvixEngine.Application::LoadLevelAsync",
                    reinterpret_cast<const void*>(&ApplicationLoadLevelAsyncBody));
}
void Register_OrvixEngine_Application_get_isPlaying()
{
    AddInternalCall("OrvixEngine.Application::get_isPlaying",
                    reinterpret_cast<const void*>(&ApplicationGetIsPlayingBody));
}
void Register_OrvixEngine_Application_get_isEditor()
{
    AddInternalCall("OrvixEngine.Application::get_isEditor",
                    reinterpret_cast<const void*>(&ApplicationGetIsEditorBody));
}
void Register_OrvixEngine_Application_get_platform()
{
    AddInternalCall("OrvixEngine.Application::get_platform",
                    reinterpret_cast<const void*>(&ApplicationGetPlatformBody));
}
void Register_OrvixEngine_Application_get_isWebPlayer()
{
    AddInternalCall("OrvixEngine.Application::get_isWebPlayer",
                    reinterpret_cast<const void*>(&ApplicationGetIsWebPlayerBody));
}
void Register_OrvixEngine_Application_get_dataPath()
{
    AddInternalCall("OrvixEngine.Application::get_dataPath",
                    reinterpret_cast<const void*>(&ApplicationGetDataPathBody));
}
void Register_OrvixEngine_Application_get_streamingAssetsPath()
{
    AddInternalCall("OrvixEngine.Application::get_streamingAssetsPath",
                    reinterpret_cast<const void*>(&ApplicationGetStreamingAssetsPathBody));
}
void Register_OrvixEngine_Application_get_persistentDataPath()
{
    AddInternalCall("OrvixEngine.Application::get_persistentDataPath",
                    reinterpret_cast<const void*>(&ApplicationGetPersistentDataPathBody));
}
// Properties are registered under their accessor name, with get_ or set_ before the property,
// since that is the method the managed compiler emits.
void Register_OrvixEngine_Application_get_absoluteURL()
{
    AddInternalCall("OrvixEngine.Application::get_absoluteURL",
                    reinterpret_cast<const void*>(&ApplicationGetAbsoluteURLBody));
}
void Register_OrvixEngine_Application_Internal_ExternalCall()
{
    AddInternalCall("OrvixEngine.Application::Internal_ExternalCall",
                    reinterpret_cast<const void*>(&ApplicationInternalExternalCallBody));
}
void Register_OrvixEngine_Application_get_orvixVersion()
{
    AddInternalCall("OrvixEngine.Application::get_orvixVersion",
                    reinterpret_cast<const void*>(&ApplicationGetOrvixVersionBody));
}
void Register_OrvixEngine_Application_get_bundleIdentifier()
{
    AddInternalCall("OrvixEngine.Application::get_bundleIdentifier",
                    reinterpret_cast<const void*>(&ApplicationGetBundleIdentifierBody));
}
void Register_OrvixEngine_Application_CaptureScreenshot()
{
    AddInternalCall("OrvixEngine.Application::CaptureScreenshot",
                    reinterpret_cast<const void*>(&ApplicationCaptureScreenshotBody));
}
void Register_OrvixEngine_Application_OpenURL()
{
    AddInternalCall("OrvixEngine.Application::OpenURL",
                    reinterpret_cast<const void*>(&ApplicationOpenURLBody));
}
void Register_OrvixEngine_Application_get_targetFrameRate()
{
    AddInternalCall("OrvixEngine.Application::get_targetFrameRate",
                    reinterpret_cast<const void*>(&ApplicationGetTargetFrameRateBody));
}
void Register_OrvixEngine_Application_set_targetFrameRate()
{
    AddInternalCall("OrvixEngine.Application::set_targetFrameRate",
                    reinterpret_cast<const void*>(&ApplicationSetTargetFrameRateBody));
}
void Register_OrvixEngine_Application_SetLogCallbackDefined()
{
    AddInternalCall("OrvixEngine.Application::SetLogCallbackDefined",
                    reinterpret_cast<const void*>(&ApplicationSetLogCallbackDefinedBody));
}
void Register_OrvixEngine_Application_get_internetReachability()
{
    AddInternalCall("OrvixEngine.Application::get_internetReachability",
                    reinterpret_cast<const void*>(&ApplicationGetInternetReachabilityBody));
}

// A new body needs three parts: the body, its registration function and an entry here. Without the
// entry the managed call has no native side from this list.
const ScriptBindingRegistrationFunction kApplicationBindings[] = {
    &Register_OrvixEngine_Application_Quit,
    &Register_OrvixEngine_Application_get_loadedLevel,
    &Register_OrvixEngine_Application_get_loadedLevelName,
    &Register_OrvixEngine_Application_LoadLevelAsync,
    &Register_OrvixEngine_Application_get_isPlaying,
    &Register_OrvixEngine_Application_get_isEditor,
    &Register_OrvixEngine_Application_get_platform,
    &Register_OrvixEngine_Application_get_isWebPlayer,
    &Register_OrvixEngine_Application_get_dataPath,
    &Register_OrvixEngine_Application_get_streamingAssetsPath,
    &Register_OrvixEngine_Application_get_persistentDataPath,
    &Register_OrvixEngine_Application_get_absoluteURL,
    &Register_OrvixEngine_Application_Internal_ExternalCall,
    &Register_OrvixEngine_Application_get_orvixVersion,
    &Register_OrvixEngine_Application_get_bundleIdentifier,
    &Register_OrvixEngine_Application_CaptureScreenshot,
    &Register_OrvixEngine_Application_OpenURL,
    &Register_OrvixEngine_Application_get_targetFrameRate,
    &Register_OrvixEngine_Application_set_targetFrameRate,
    &Register_OrvixEngine_Application_SetLogCallbackDefined,
    &Register_OrvixEngine_Application_get_internetReachability,
};
// Constructed during static initialisation, so nothing in this file has to be called to bring the
// table into play.
const ScriptBindingRegistrationList s_ApplicationBindings(kApplicationBindings);
} // namespace

// Runs on the thread that reported the message, and has external linkage because it is installed
// by address as the log callback. Each failure returns silently: reporting one from here would
// lead back into the same callback.
void DeliverLogToScripts(const char* message, const char* stackTrace, LogType type)
{
    // Messages can be reported while no script runtime is up, so manager and domain are both
    // tested before anything managed is touched.
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingDomainPtr domain = ScriptingDomainGet();
    if (manager == nullptr || domain == nullptr)
        return;
    // A null handle means there is no managed method to call. This is tested before the
    // attachment, so a worker is not attached for nothing.
    const ScriptingMethodHandle method = manager->GetCommonClasses().m_CallLogCallback;
    if (method.IsNull())
        return;
    // Without a free attachment entry the message stays in the log only.
    LogDeliveryAttachment attachment(domain);
    // Building the invocation already makes managed strings, so the test has to stand before it
    // and not just before Invoke.
    if (!attachment.IsUsable())
        return;
    // Declared after the attachment and therefore destroyed before it: the thread is detached only
    // once the invocation is gone.
    ScriptingInvocation invocation(method);
    // The arguments are positional and must follow the parameter order of the managed method:
    // message, stack trace, type, main-thread flag.
    invocation.Arguments().AddString(message);
    invocation.Arguments().AddString(stackTrace);
    invocation.Arguments().AddInt(static_cast<std::int32_t>(type));
    // Asked on the reporting thread itself, so the handler learns whether the message came from
    // the main thread; for a worker's message it is false.
    invocation.Arguments().AddBoolean(CurrentThreadIsMainThread());
    invocation.Invoke();
}
