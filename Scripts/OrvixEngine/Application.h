// OrvixEngine.Application: level loading, paths, platform facts, URLs, the
// target frame rate and the log-message event; OrvixEngine.LogType and
// Application.LogCallback. The engine delivers reported log messages through
// CallLogCallback (found by name) once a handler was added. Main thread,
// apart from CallLogCallback, which runs on the reporting thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct AsyncOperation;

// The severity a log handler receives.
enum class LogType : std::int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

struct Application : System::Object
{
    struct LogCallback : ScriptDelegate<void(System::String*, System::String*, LogType)>
    {
    };

    // Handlers for messages reported on the main thread, and handlers that
    // may run on any thread (nothing adds to the second; it is only read).
    static inline LogCallback* logHandler = nullptr;
    static inline LogCallback* threadedLogHandler = nullptr;

    static void Quit();
    static std::int32_t get_loadedLevel();
    static System::String* get_loadedLevelName();
    // The loads finish on the next frame; the operation is not handed back.
    static void LoadLevel(std::int32_t index);
    static void LoadLevel(System::String* name);
    // The background loads answer the load operation, or null when the scene
    // is unknown.
    static AsyncOperation* LoadLevelAsync(std::int32_t index);
    static AsyncOperation* LoadLevelAsync(System::String* name);
    static AsyncOperation* LoadLevelAdditiveAsync(System::String* name);
    static AsyncOperation* LoadLevelAsync(System::String* name, std::int32_t index, bool additive,
                                          bool mustCompleteNextFrame);
    static bool get_isPlaying();
    static bool get_isEditor();
    static bool get_isWebPlayer();
    static std::int32_t get_platform();
    // Platforms whose text fields go through the on-screen keyboard.
    static bool get_isPlatformGroupA();
    static bool get_isPlatformGroupB();
    static bool get_isPlatformGroupC();
    static System::String* get_dataPath();
    static System::String* get_streamingAssetsPath();
    static System::String* get_persistentDataPath();
    static System::String* get_absoluteURL();
    // Logs the call text "name(arg,...);" (arguments as script literals).
    static void ExternalCall(System::String* functionName, ScriptArray<System::Object*>* args);
    // Logs the script with a ";" appended when it does not end in one.
    static void ExternalEval(System::String* script);
    static void Internal_ExternalCall(System::String* script);
    static System::String* get_orvixVersion();
    static System::String* get_bundleIdentifier();
    // The screen at the end of the frame as a PNG below the documents
    // folder; superSize (clamped to 0..16) renders it that many times larger.
    static void CaptureScreenshot(System::String* fileName, std::int32_t superSize);
    static void CaptureScreenshot(System::String* fileName);
    static void OpenURL(System::String* url);
    static std::int32_t get_targetFrameRate();
    static void set_targetFrameRate(std::int32_t rate);
    // 0 not reachable, 1 through the carrier's data network, 2 through a
    // local network.
    static std::int32_t get_internetReachability();
    // The log-message event. Removing a handler leaves the engine delivering.
    static void add_logReceived(LogCallback* handler);
    static void remove_logReceived(LogCallback* handler);
    static void SetLogCallbackDefined(bool defined, bool threaded);
    // Called by the engine for each reported message.
    static void CallLogCallback(System::String* condition, System::String* stackTrace,
                                LogType type, bool invokedOnMainThread);
};
} // namespace OrvixEngine
