/*
 * Gives scripts static access to application-wide services: quitting, level loading, platform and
 * path queries, screenshots, calls out to the hosting page and log callbacks. Most methods hand
 * straight over to a native binding, turning bools into 32-bit integers and back. The level
 * loaders all meet in the four-argument LoadLevelAsync, and the external calls build one piece of
 * script text that goes out through Internal_ExternalCall. Log handlers are the only state used
 * here: two static delegates, which adding and removing handlers edits and CallLogCallback
 * invokes.
 */
#include "Scripts/OrvixEngine/Application.h"

#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Application;
using System::String;

namespace
{
ScriptBinding<void()> s_Quit("OrvixEngine.Application::Quit()");
ScriptBinding<std::int32_t()> s_GetLoadedLevel("OrvixEngine.Application::get_loadedLevel()");
ScriptBinding<String*()> s_GetLoadedLevelName("OrvixEngine.Application::get_loadedLevelName()");
// The two trailing integers are the additive and must-complete-next-frame flags, 0 or 1.
ScriptBinding<OrvixEngine::AsyncOperation*(String*, std::int32_t, std::int32_t, std::int32_t)>
    s_LoadLevelAsync(
        "OrvixEngine.Application::LoadLevelAsync(System.String,System.Int32,System.Boolean,System."
        "Boolean)");
// The yes/no queries return a 32-bit integer; the wrappers compare it with 0, so any non-zero
// value counts as true.
ScriptBinding<std::int32_t()> s_GetIsPlaying("OrvixEngine.Application::get_isPlaying()");
ScriptBinding<std::int32_t()> s_GetIsEditor("OrvixEngine.Application::get_isEditor()");
ScriptBinding<std::int32_t()> s_GetIsWebPlayer("OrvixEngine.Application::get_isWebPlayer()");
ScriptBinding<std::int32_t()> s_GetPlatform("OrvixEngine.Application::get_platform()");
ScriptBinding<String*()> s_GetDataPath("OrvixEngine.Application::get_dataPath()");
ScriptBinding<String*()> s_GetStreamingAssetsPath(
    "OrvixEngine.Application::get_streamingAssetsPath()");
ScriptBinding<String*()> s_GetPersistentDataPath(
    "OrvixEngine.Application::get_persistentDataPath()");
ScriptBinding<String*()> s_GetAbsoluteURL("OrvixEngine.Application::get_absoluteURL()");
ScriptBinding<void(String*)> s_InternalExternalCall(
    "OrvixEngine.Application::Internal_ExternalCall(System.String)");
ScriptBinding<String*()> s_GetOrvixVersion("OrvixEngine.Application::get_orvixVersion()");
ScriptBinding<String*()> s_GetBundleIdentifier("OrvixEngine.Application::get_bundleIdentifier()");
ScriptBinding<void(String*, std::int32_t)> s_CaptureScreenshot(
    "OrvixEngine.Application::CaptureScreenshot(System.String,System.Int32)");
ScriptBinding<void(String*)> s_OpenURL("OrvixEngine.Application::OpenURL(System.String)");
ScriptBinding<std::int32_t()> s_GetTargetFrameRate(
    "OrvixEngine.Application::get_targetFrameRate()");
ScriptBinding<void(std::int32_t)> s_SetTargetFrameRate(
    "OrvixEngine.Application::set_targetFrameRate(System.Int32)");
ScriptBinding<std::int32_t()> s_GetInternetReachability(
    "OrvixEngine.Application::get_internetReachability()");
ScriptBinding<void(std::int32_t, std::int32_t)> s_SetLogCallbackDefined(
    "OrvixEngine.Application::SetLogCallbackDefined(System.Boolean,System.Boolean)");

// The texts of the external-call builder: arguments become script literals.
String* ExternalCallNullText()
{
    return ORVIX_STR("null");
}
String* ExternalCallSeparator()
{
    return ORVIX_STR(",");
}

// A string literal body: backslash, quote and the two line breaks escaped,
// NUL and the two Unicode line separators dropped, then quoted.
String* ExternalCallQuotedText(String* text)
{
    // Backslashes must be doubled before the other replacements, because those insert backslashes
    // of their own. A quote becomes \" in the next step; doubling afterwards would turn that into
    // \\" and the quote would end the literal early.
    String* escaped = ScriptNullCheck(text)->Replace(ORVIX_STR("\\"), ORVIX_STR("\\\\"));
    escaped = escaped->Replace(ORVIX_STR("\""), ORVIX_STR("\\\""));
    // A raw line break isn't allowed inside a quoted script literal, so it is written as a
    // backslash and a letter.
    escaped = escaped->Replace(ORVIX_STR("\n"), ORVIX_STR("\\n"));
    escaped = escaped->Replace(ORVIX_STR("\r"), ORVIX_STR("\\r"));
    escaped = escaped->Replace(ORVIX_STR("\0"), String::get_Empty());
    escaped = escaped->Replace(ORVIX_STR("\u2028"), String::get_Empty());
    escaped = escaped->Replace(ORVIX_STR("\u2029"), String::get_Empty());
    return String::Concat("\"", escaped, "\"");
}

// Turns one argument into script source, testing from the most specific case to the most general.
// Null becomes the word null, strings are quoted and escaped, numbers stay bare, lists become
// array literals, and whatever is left is quoted as its ToString text.
String* ExternalCallArgumentText(System::Object* value)
{
    // Must come first, since the last line calls a method on the value.
    if (value == nullptr)
        return ExternalCallNullText();
    if (auto* text = ScriptAs<String>(value))
        return ExternalCallQuotedText(text);
    if (ScriptIsInstanceOf(value, ScriptClassOf<char16_t>()))
    {
        const char16_t c = ScriptUnbox<char16_t>(value);
        if (c == u'"')
            return ORVIX_STR("\"\\\"\"");
        return String::Concat("\"", c, "\"");
    }
    if (ScriptIsInstanceOf(value, ScriptClassOf<std::int32_t>()) ||
        ScriptIsInstanceOf(value, ScriptClassOf<std::int16_t>()) ||
        ScriptIsInstanceOf(value, ScriptClassOf<std::int64_t>()) ||
        ScriptIsInstanceOf(value, ScriptClassOf<bool>()) ||
        ScriptIsInstanceOf(value, ScriptClassOf<std::uint8_t>()))
        return value->ToString();
    if (ScriptIsInstanceOf(value, ScriptClassOf<float>()))
        return ScriptToString(ScriptUnbox<float>(value));
    if (ScriptIsInstanceOf(value, ScriptClassOf<double>()))
        return ScriptToString(ScriptUnbox<double>(value));
    // Lists are handled by recursion, so nesting carries over: a list holding 1 and a second list
    // of "a" and null gives [1,["a",null]]. An empty list gives [].
    if (auto* list = ScriptAs<System::Collections::IList>(value))
    {
        auto* builder = ScriptNew<System::Text::StringBuilder>();
        builder->Append(ORVIX_STR("["));
        // The count is read once, before the loop, so the list must not shrink while its elements
        // are being converted.
        const std::int32_t count = list->get_Count();
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The separator goes before each element but the first, which leaves no trailing
            // comma.
            if (i > 0)
                builder->Append(ExternalCallSeparator());
            builder->Append(ExternalCallArgumentText(list->get_Item(i)));
        }
        builder->Append(ORVIX_STR("]"));
        return builder->ToString();
    }
    // An object of another type reaches the script as a string literal, not as an object. A null
    // result from ToString raises in the quoting step.
    return ExternalCallQuotedText(value->ToString());
}

// Platform codes from 8 to 23 whose bit (code - 8) is set, and codes from 9
// to 27 whose bit (code - 9) is set.
constexpr std::uint32_t kPlatformGroupBMask = 0xFC09;
// Bits 0, 1, 16 and 18 are set, which stand for codes 9, 10, 25 and 27.
constexpr std::uint32_t kPlatformGroupCMask = 0x50003;
} // namespace

void Application::Quit()
{
    s_Quit();
}

std::int32_t Application::get_loadedLevel()
{
    return s_GetLoadedLevel();
}

String* Application::get_loadedLevelName()
{
    return s_GetLoadedLevelName();
}

// Shares the asynchronous path but asks for completion on the next frame and drops the returned
// operation, so the caller has nothing to wait on.
void Application::LoadLevel(std::int32_t index)
{
    LoadLevelAsync(nullptr, index, false, true);
}

void Application::LoadLevel(String* name)
{
    // A level is given either by name with index -1, or by index with a null name. All the
    // overloads keep to this pairing.
    LoadLevelAsync(name, -1, false, true);
}

OrvixEngine::AsyncOperation* Application::LoadLevelAsync(std::int32_t index)
{
    return LoadLevelAsync(nullptr, index, false, false);
}

OrvixEngine::AsyncOperation* Application::LoadLevelAsync(String* name)
{
    return LoadLevelAsync(name, -1, false, false);
}

// The only loader here that sets the additive flag.
OrvixEngine::AsyncOperation* Application::LoadLevelAdditiveAsync(String* name)
{
    return LoadLevelAsync(name, -1, true, false);
}

OrvixEngine::AsyncOperation* Application::LoadLevelAsync(String* name, std::int32_t index,
                                                         bool additive, bool mustCompleteNextFrame)
{
    return s_LoadLevelAsync(name, index, additive ? 1 : 0, mustCompleteNextFrame ? 1 : 0);
}

bool Application::get_isPlaying()
{
    return s_GetIsPlaying() != 0;
}

bool Application::get_isEditor()
{
    return s_GetIsEditor() != 0;
}

bool Application::get_isWebPlayer()
{
    return s_GetIsWebPlayer() != 0;
}

std::int32_t Application::get_platform()
{
    return s_GetPlatform();
}

bool Application::get_isPlatformGroupA()
{
    const std::int32_t code = get_platform();
    return code == 8 || code == 11 || (code >= 21 && code <= 23) || code == 26 || code == 30;
}

// The mask 0xFC09 has bits 0, 3 and 10 to 15 set, so the group is codes 8, 11 and 18 to 23. For
// code 18 the shift is 10, leaving 0x3F, whose low bit is 1: true. For code 12 the shift is 4,
// leaving 0xFC0: false.
bool Application::get_isPlatformGroupB()
{
    const std::int32_t code = get_platform();
    // The range test must stay ahead of the shift: a code below 8 would give a negative shift
    // count, which is undefined in C++.
    return code >= 8 && code <= 23 && ((kPlatformGroupBMask >> (code - 8)) & 1u) != 0;
}

bool Application::get_isPlatformGroupC()
{
    const std::int32_t code = get_platform();
    // Code 25 shifts by 16 and leaves 5, low bit 1, so true; code 26 shifts by 17 and leaves 2, so
    // false.
    return code >= 9 && code <= 27 && ((kPlatformGroupCMask >> (code - 9)) & 1u) != 0;
}

String* Application::get_dataPath()
{
    return s_GetDataPath();
}

String* Application::get_streamingAssetsPath()
{
    return s_GetStreamingAssetsPath();
}

String* Application::get_persistentDataPath()
{
    return s_GetPersistentDataPath();
}

String* Application::get_absoluteURL()
{
    return s_GetAbsoluteURL();
}

// Builds the text of one call statement. The name f with arguments 1, "a" and null gives
// f(1,"a",null); and an empty array gives f();
void Application::ExternalCall(String* functionName, ScriptArray<System::Object*>* args)
{
    auto* builder = ScriptNew<System::Text::StringBuilder>();
    builder->Append(functionName);
    builder->Append(ORVIX_STR("("));
    // A null array raises here, before anything has been sent out; a call without arguments needs
    // an empty array.
    const std::int32_t count = ScriptNullCheck(args)->Length();
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            builder->Append(ExternalCallSeparator());
        builder->Append(ExternalCallArgumentText(args->AtUnchecked(i)));
    }
    builder->Append(ORVIX_STR(")"));
    builder->Append(ORVIX_STR(";"));
    Internal_ExternalCall(builder->ToString());
}

// Sends the script as it stands, adding a closing semicolon only where the last character isn't
// one: "a()" becomes "a();" and "a();" is left alone. A null script raises.
void Application::ExternalEval(String* script)
{
    const std::int32_t length = ScriptNullCheck(script)->get_Length();
    // The length test keeps an empty script from being asked for the character at index -1; it is
    // passed on unchanged.
    if (length > 0 && script->get_Chars(length - 1) != u';')
        script = String::Concat(script, ";");
    Internal_ExternalCall(script);
}

void Application::Internal_ExternalCall(String* script)
{
    s_InternalExternalCall(script);
}

String* Application::get_orvixVersion()
{
    return s_GetOrvixVersion();
}

String* Application::get_bundleIdentifier()
{
    return s_GetBundleIdentifier();
}

void Application::CaptureScreenshot(String* fileName, std::int32_t superSize)
{
    s_CaptureScreenshot(fileName, superSize);
}

void Application::CaptureScreenshot(String* fileName)
{
    // Leaves out the scale by passing 0.
    CaptureScreenshot(fileName, 0);
}

void Application::OpenURL(String* url)
{
    s_OpenURL(url);
}

std::int32_t Application::get_targetFrameRate()
{
    return s_GetTargetFrameRate();
}

void Application::set_targetFrameRate(std::int32_t rate)
{
    s_SetTargetFrameRate(rate);
}

std::int32_t Application::get_internetReachability()
{
    return s_GetInternetReachability();
}

// Adds the handler to those already there, then tells the engine that log messages are wanted.
void Application::add_logReceived(LogCallback* handler)
{
    logHandler = ScriptDelegateCombine(logHandler, handler);
    // The second flag is worked out from the threaded delegate's current state. Passing a plain
    // false would tell the engine that no threaded handler exists even when one does.
    SetLogCallbackDefined(true, threadedLogHandler != nullptr);
}

void Application::remove_logReceived(LogCallback* handler)
{
    logHandler = ScriptDelegateRemove(logHandler, handler);
}

void Application::SetLogCallbackDefined(bool defined, bool threaded)
{
    s_SetLogCallbackDefined(defined ? 1 : 0, threaded ? 1 : 0);
}

// The threaded handler runs for messages from any thread, the plain one only for those logged on
// the main thread. A main-thread message therefore reaches both, plain handler first; one from a
// worker reaches only the threaded handler.
void Application::CallLogCallback(String* condition, String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    if (invokedOnMainThread)
    {
        // Reads the static once into a local, so the null test and the call use the same delegate
        // even if the field is changed in between.
        if (LogCallback* handler = logHandler)
            handler->Invoke(condition, stackTrace, type);
    }
    if (LogCallback* threaded = threadedLogHandler)
        threaded->Invoke(condition, stackTrace, type);
}

namespace
{
constexpr const char* kApplicationImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::LogType, kApplicationImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Error, Assert, Warning, Log, Exception);
}

// The slash in the registered name marks the delegate as nested in Application.
ORVIX_SCRIPT_CLASS_NAMED(Application::LogCallback, kApplicationImage, "OrvixEngine",
                         "Application/LogCallback")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Application, kApplicationImage, "OrvixEngine")
{
    using A = OrvixEngine::Application;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.StaticField("logHandler", &A::logHandler);
    builder.StaticField("threadedLogHandler", &A::threadedLogHandler);
    ORVIX_METHODS(Quit, get_loadedLevel, get_loadedLevelName);
    // These are static members, so the casts name plain function pointers rather than member
    // pointers. The four-argument LoadLevelAsync isn't registered; only the shorter overloads are.
    builder.Method<static_cast<void (*)(std::int32_t)>(&A::LoadLevel)>("LoadLevel");
    builder.Method<static_cast<void (*)(String*)>(&A::LoadLevel)>("LoadLevel");
    builder.Method<static_cast<OrvixEngine::AsyncOperation* (*)(std::int32_t)>(&A::LoadLevelAsync)>(
        "LoadLevelAsync");
    builder.Method<static_cast<OrvixEngine::AsyncOperation* (*)(String*)>(&A::LoadLevelAsync)>(
        "LoadLevelAsync");
    builder.Method<static_cast<void (*)(String*, std::int32_t)>(&A::CaptureScreenshot)>("CaptureScreenshot");
    builder.Method<static_cast<void (*)(String*)>(&A::CaptureScreenshot)>("CaptureScreenshot");
    ORVIX_METHODS(LoadLevelAdditiveAsync, get_isPlaying, get_isEditor, get_isWebPlayer,
                  get_platform, get_isPlatformGroupA, get_isPlatformGroupB, get_isPlatformGroupC, get_dataPath,
                  get_streamingAssetsPath, get_persistentDataPath, get_absoluteURL, ExternalCall,
                  ExternalEval, Internal_ExternalCall, get_orvixVersion, get_bundleIdentifier,
                  OpenURL, get_targetFrameRate, set_targetFrameRate, get_internetReachability,
                  add_logReceived, remove_logReceived, SetLogCallbackDefined, CallLogCallback);
}
} // namespace
