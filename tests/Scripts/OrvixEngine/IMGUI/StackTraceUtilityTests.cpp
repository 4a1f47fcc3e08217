// OrvixEngine.StackTraceUtility: frame lines from stack traces (synthetic
// frames with files among them), exception chains, the frames still
// running, the clean-up of raw traces, and a script's log line through the
// engine's log hook.
#include "IMGUIScriptTestClasses.h"
#include "IMGUIScriptTestSupport.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackTrace.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/StackTraceUtility.h"

#include <string>

namespace
{
using IMGUIScriptTests::MethodOf;
using OrvixEngine::StackTraceUtility;
using System::Diagnostics::StackFrame;
using System::Diagnostics::StackTrace;

// The same method serves the synthetic frames and the entered ones, so every expectation on it
// shares the text IMGUIScriptTests.Walker:Walk(Int32).
const ScriptMethod* WalkMethod()
{
    return MethodOf(ScriptClassOf<IMGUIScriptTests::Walker>(), "Walk");
}

// Sets the project folder for one test and puts the previous one back.
class ProjectFolder
{
public:
    // The member initializer reads the static folder before the body overwrites it; saving it
    // after SetProjectFolder would keep the test's own folder instead of the previous one.
    explicit ProjectFolder(const char* folder) : m_Previous(StackTraceUtility::projectFolder)
    {
        StackTraceUtility::SetProjectFolder(ScriptStringNew(folder));
    }
    ~ProjectFolder() { StackTraceUtility::SetProjectFolder(m_Previous); }
    // A copy would put the old folder back a second time, at the end of its own scope, perhaps
    // while another folder is meant to be in force.
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

private:
    System::String* m_Previous;
};

// Wraps one frame in a trace of its own, so the result is that frame's line alone. A null frame is
// passed on as it is, and the table expects an empty text for it.
std::string FormatOne(StackFrame* frame)
{
    return Text(StackTraceUtility::ExtractFormattedStackTrace(ScriptNew<StackTrace>(frame)));
}

// Fills the trace and inner exception fields directly instead of throwing, so the recorded text is
// exactly what the test gives. A null trace leaves the field null, which differs from an empty
// string.
System::Exception* NewException(ScriptClass* klass, const char* message, const char* trace,
                                System::Exception* inner = nullptr)
{
    System::Exception* exception = ScriptExceptionNew(klass, message);
    exception->m_StackTrace = trace != nullptr ? ScriptStringNew(trace) : nullptr;
    exception->m_InnerException = inner;
    return exception;
}

class ScriptStackTraces : public ManagedGUITest
{
};

TEST_F(ScriptStackTraces, FrameLinesNameNamespaceTypeMethodParametersAndFile)
{
    // The folder ends in a slash, and the expected line for a file below it has none in front:
    // /projects/kelvandor/Scripts/Walker.cpp becomes Scripts/Walker.cpp. A path outside the
    // folder, such as /usr/src/Walker.cpp, is kept whole.
    ProjectFolder folder("/projects/kelvandor/");
    // A method without a declaring type.
    static ScriptMethod s_Orphan;
    // Static storage starts out zeroed, so with just the name set the declaring class stays null,
    // which is what the "no declaring type" case depends on.
    s_Orphan.name = "Orphan";
    const ScriptMethod* log =
        ScriptClassFindMethod(ScriptClassOf<OrvixEngine::Debug>(), "Log", 1, 0);
    // Stops here if the lookup fails, since a null method would turn the Debug case into a second
    // "no method" case and hide the real cause.
    ASSERT_NE(nullptr, log);

    const struct
    {
        const char* what;
        StackFrame* frame;
        const char* line;
    } cases[] = {
        {"a frame of the global namespace",
         ScriptStackFrameNew(MethodOf(ScriptClassOf<GlobalWalker>(), "Step"), nullptr, 0),
         "GlobalWalker:Step(Int32, String)\n"},
        {"a file under the project folder",
         ScriptStackFrameNew(WalkMethod(),
                             ScriptStringNew("/projects/kelvandor/Scripts/Walker.cpp"), 12),
         "IMGUIScriptTests.Walker:Walk(Int32) (at Scripts/Walker.cpp:12)\n"},
        {"a file elsewhere",
         ScriptStackFrameNew(WalkMethod(), ScriptStringNew("/usr/src/Walker.cpp"), 7),
         "IMGUIScriptTests.Walker:Walk(Int32) (at /usr/src/Walker.cpp:7)\n"},
        {"Debug never shows a file",
         ScriptStackFrameNew(log, ScriptStringNew("/projects/kelvandor/D.cpp"), 3),
         "OrvixEngine.Debug:Log(Object)\n"},
        {"no method", ScriptStackFrameNew(nullptr, ScriptStringNew("/projects/kelvandor/X.cpp"), 1),
         ""},
        {"no declaring type", ScriptStackFrameNew(&s_Orphan, nullptr, 0), ""},
        {"no frame", nullptr, ""},
    };
    // Each case is formatted separately, so a frame that gives no line shows up as an empty string
    // instead of vanishing among its neighbours.
    for (const auto& c : cases)
        EXPECT_EQ(c.line, FormatOne(c.frame)) << c.what;
    // A trace holding a null frame formats to nothing, but a null trace itself raises.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { StackTraceUtility::ExtractFormattedStackTrace(nullptr); }));
}

TEST_F(ScriptStackTraces, TheCurrentStackListsTheEnteredMethodsInnermostFirst)
{
    // Construction order is the nesting: Step is entered first and Walk inside it, so Walk is
    // frame 0. The scopes leave in reverse order when the test ends.
    ScriptFrameScope outer(MethodOf(ScriptClassOf<GlobalWalker>(), "Step"));
    ScriptFrameScope inner(WalkMethod());
    auto* trace = ScriptNew<StackTrace>(0, true);
    ASSERT_EQ(2, trace->get_FrameCount());
    EXPECT_EQ(nullptr, trace->GetFrame(0)->GetFileName()) << "the runtime's frames carry no file";
    EXPECT_EQ(0, trace->GetFrame(0)->GetFileLineNumber());
    EXPECT_EQ("IMGUIScriptTests.Walker:Walk(Int32)\nGlobalWalker:Step(Int32, String)\n",
              Text(StackTraceUtility::ExtractFormattedStackTrace(trace)));
    // With two frames the valid indexes are 0 and 1; asking for index 2 gives null and does not
    // raise.
    EXPECT_EQ(nullptr, trace->GetFrame(2));
    // ExtractStackTrace leaves out its own frame, the innermost.
    EXPECT_EQ("GlobalWalker:Step(Int32, String)\n", Text(StackTraceUtility::ExtractStackTrace()));
    // Skipping more frames than there are, here 5 of 2, gives an empty trace, while a negative
    // skip count is refused with an exception.
    EXPECT_EQ(0, ScriptNew<StackTrace>(5, false)->get_FrameCount());
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([] { ScriptNew<StackTrace>(-1, false); }));
}

TEST_F(ScriptStackTraces, AnExceptionChainGivesTheInnermostMessageAndEachTraceInOrder)
{
    // The chain is built from the inside out, because each exception needs its inner one at
    // creation. The middle message is two spaces, to exercise the blank-message rule.
    System::Exception* innermost = NewException(ScriptClassOf<System::ArgumentException>(),
                                                "deepest", "  at Game.Lane.Check ()\n");
    System::Exception* middle = NewException(ScriptClassOf<System::InvalidOperationException>(),
                                             "  ", "  at Game.Lane.Move ()\n", innermost);
    System::Exception* outer = NewException(ScriptClassOf<System::Exception>(), "race failed",
                                            "  at Game.Race.Update ()\n", middle);

    System::String* message = nullptr;
    System::String* stack = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, stack);
    // The message comes from the innermost exception alone, under its class name without the
    // namespace.
    EXPECT_EQ("ArgumentException: deepest", Text(message));
    // Traces run from the innermost exception outwards. Each outer one is set off by an empty line
    // and a "Wrapped by" line, which ends after the class name when the message is blank.
    EXPECT_EQ("  at Game.Lane.Check ()\n\n"
              "Wrapped by InvalidOperationException\n"
              "  at Game.Lane.Move ()\n\n"
              "Wrapped by Exception: race failed\n"
              "  at Game.Race.Update ()\n",
              Text(stack))
        << "a blank message adds nothing to its line";
    // Feeding the combined text through the clean-up drops the empty lines and rewrites the
    // frames, while the "Wrapped by" lines pass through unchanged.
    EXPECT_EQ("Game.Lane:Check()\n"
              "Wrapped by InvalidOperationException\n"
              "Game.Lane:Move()\n"
              "Wrapped by Exception: race failed\n"
              "Game.Race:Update()\n",
              Text(StackTraceUtility::PostprocessStacktrace(stack, true)));
    // The public form is the same two texts joined by one newline, so both entry points have to
    // stay in step.
    EXPECT_EQ(Text(message) + "\n" + Text(stack),
              Text(StackTraceUtility::ExtractStringFromException(outer)));

    EXPECT_EQ(
        "System.ArgumentException: ExtractStringFromExceptionInternal needs an exception, not "
        "null.",
        RaisedText(
            [&]
            { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, stack); }));
    // The argument is accepted as any object and its type checked at run time, so a GlobalWalker
    // gets a different message from null.
    EXPECT_EQ(
        "System.ArgumentException: ExtractStringFromExceptionInternal needs a System.Exception.",
        RaisedText(
            [&]
            {
                StackTraceUtility::ExtractStringFromExceptionInternal(ScriptNew<GlobalWalker>(),
                                                                      message, stack);
            }));
}

TEST_F(ScriptStackTraces, FramesStillRunningAreAddedUnlessTheRecordListsThem)
{
    // Walker.Walk is running; the utility's own frame is the innermost, as
    // when the engine calls it by name.
    ScriptFrameScope running(WalkMethod());
    ScriptFrameScope utility(
        MethodOf(ScriptClassOf<StackTraceUtility>(), "ExtractStringFromExceptionInternal"));
    // The running Walk counts as recorded whether the trace spells it "Walk ()" or "Walk(int) in
    // file:line", although its own frame line says Walk(Int32). In the last case it is missing, so
    // its line follows after an empty line; the utility's frame is not added.
    const struct
    {
        const char* recorded;
        const char* stack;
    } cases[] = {
        {"  at Game.Lane.Check ()\n  at IMGUIScriptTests.Walker.Walk ()\n",
         "  at Game.Lane.Check ()\n  at IMGUIScriptTests.Walker.Walk ()\n"},
        {"  at IMGUIScriptTests.Walker.Walk(int) in /src/Walker.cpp:4\n",
         "  at IMGUIScriptTests.Walker.Walk(int) in /src/Walker.cpp:4\n"},
        {"  at Game.Lane.Check ()\n",
         "  at Game.Lane.Check ()\n\nIMGUIScriptTests.Walker:Walk(Int32)\n"},
    };
    for (const auto& c : cases)
    {
        System::String* message = nullptr;
        System::String* stack = nullptr;
        StackTraceUtility::ExtractStringFromExceptionInternal(
            NewException(ScriptClassOf<System::ArgumentException>(), "bad", c.recorded), message,
            stack);
        EXPECT_EQ(c.stack, Text(stack)) << c.recorded;
    }
}

TEST_F(ScriptStackTraces, PostprocessingCleansRawTracesIntoFrameLines)
{
    ProjectFolder folder("/projects/kelvandor/");
    // Reading the first row: "at" is dropped, the dot before the method becomes a colon, "in
    // file:31" becomes "(at file:31)" and the space before "()" goes. A constructor keeps its own
    // dot, so "Mover..ctor" gives "Mover:.ctor".
    const struct
    {
        const char* raw;
        // The two Sort rows differ in this flag alone: with it the List frame is dropped and
        // System.Array:Sort stays, without it both remain.
        bool strip;
        // Each kept line ends in a newline even if the raw text had none at its end, as in the
        // Mover.cpp:9 row. Backslashes in paths become slashes, and the {anonymous} part and the
        // "[with ...]" suffix disappear.
        const char* cleaned;
    } cases[] = {
        {"  at Game.Mover.Step(int) in /src/Game/Mover.cpp:31\n  at Game.Mover.Update ()\n", true,
         "Game.Mover:Step(int) (at /src/Game/Mover.cpp:31)\nGame.Mover:Update()\n"},
        {"  at Game.Mover..ctor ()\n  at Game.Mover.Ctor() in /projects/kelvandor/Game/Mover.cpp:9",
         false, "Game.Mover:.ctor()\nGame.Mover:Ctor() (at Game/Mover.cpp:9)\n"},
        {"  at Kelvandor.{anonymous}.Helper(int) in D:\\src\\Helper.cpp:3\n", false,
         "Kelvandor:Helper(int) (at D:/src/Helper.cpp:3)\n"},
        // A run of base-library frames keeps the one the script called.
        {"System.Collections.Generic.List`1:Sort()\nSystem.Array:Sort(Array)\nGame.Race:Rank()\n",
         true, "System.Array:Sort(Array)\nGame.Race:Rank()\n"},
        {"System.Collections.Generic.List`1:Sort()\nSystem.Array:Sort(Array)\nGame.Race:Rank()\n",
         false,
         "System.Collections.Generic.List`1:Sort()\nSystem.Array:Sort(Array)\nGame.Race:Rank()\n"},
        {"  at ScriptRaiseEnumNotFound(System.String*) in /r/Enum.cpp:177\n  at Game.Race.Parse "
         "()\n",
         true, "ScriptRaiseEnumNotFound(System.String*)\nGame.Race:Parse()\n"},
        {"  at ScriptEnumParse(System.String*, bool) [with E = Game.Lane] in /r/Enum.h:33\n", false,
         "ScriptEnumParse(System.String*, bool) (at /r/Enum.h:33)\n"},
        // Nothing after the engine's entry point when stripping; the
        // utility's own frames never.
        {"Game.Race:Start()\nOrvixEngine.SetupCoroutine:InvokeMember(Object, String, "
         "Object)\nGame.X:Y()\n",
         true, "Game.Race:Start()\n"},
        {"OrvixEngine.StackTraceUtility:ExtractStackTrace()\n  at "
         "OrvixEngine.StackTraceUtility.Extract ()\n"
         "Game.Race:Start()\n[Engine.cpp line 12]\n",
         false, "Game.Race:Start()\n[Engine.cpp line 12]\n"},
        {"(wrapper runtime-invoke) Game.Race:Start()\nGame.Race:Start()\n", true,
         "Game.Race:Start()\n"},
        {"\n\n   \n", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cleaned,
                  Text(StackTraceUtility::PostprocessStacktrace(ScriptStringNew(c.raw), c.strip)))
            << c.raw;
    // A null trace is treated as empty text here, unlike in the formatting call, which raises.
    EXPECT_EQ("", Text(StackTraceUtility::PostprocessStacktrace(nullptr, true)));
    // A leading "at " does not hide the System namespace, so raw and cleaned lines can both be
    // asked about.
    EXPECT_TRUE(
        StackTraceUtility::IsSystemStacktraceType(ScriptStringNew("at System.String.Format ()")));
    EXPECT_FALSE(StackTraceUtility::IsSystemStacktraceType(
        ScriptStringNew("OrvixEngine.Debug:Log(Object)")));
    // The namespace has to come first: "SystemMenu" further along in the name does not make a line
    // a base-library one.
    EXPECT_FALSE(
        StackTraceUtility::IsSystemStacktraceType(ScriptStringNew("Kelvandor.SystemMenu:Open()")));
    EXPECT_FALSE(StackTraceUtility::IsSystemStacktraceType(nullptr));
}

TEST_F(ScriptStackTraces, ADebugLogInAVirtuallyCalledMethodCarriesThatMethodsFrame)
{
    ScriptLog log;
    // The hook has to be in place before Speak logs, and it is removed before the assertions, so a
    // failing ASSERT cannot leave it installed for later tests.
    InstallScriptingLogMessageHook();
    auto* speaker = ScriptNew<IMGUIScriptTests::Speaker>();
    speaker->Speak(ScriptStringNew("lane clear"));
    RemoveScriptingLogMessageHook();
    // Guards the indexing below and also proves that one call gives exactly one entry.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("lane clear", log.Entries()[0].message);
    // The whole trace is the caller's line; Debug's own frame does not appear in it.
    EXPECT_EQ("IMGUIScriptTests.Speaker:Speak(String)\n", log.Entries()[0].stackTrace);
}
} // namespace
