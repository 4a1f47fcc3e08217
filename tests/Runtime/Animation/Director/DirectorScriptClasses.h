// Script playables of the director tests, made with the runtime's class
// builder in the tests' image: each logs its calls to the script log.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"
#include "Scripts/OrvixEngine/Experimental/Director/Playable.h"

namespace DirectorTests
{
using OrvixEngine::Experimental::Director::FrameData;
using OrvixEngine::Experimental::Director::Playable;

// Defines only "PrepareFrame".
struct PrepareOnly : Playable
{
    void PrepareFrame(FrameData data);
};

// Defines none of the four methods.
struct Silent : Playable
{
};

// Every method raises.
struct Throwing : Playable
{
    void PrepareFrame(FrameData data);
};

// Defines all four.
struct Full : Playable
{
    void PrepareFrame(FrameData data);
    void ProcessFrame(FrameData data, System::Object* playerData);
    void OnSetTime(float time);
    void OnSetPlayState(std::int32_t state);
};

// Inherits all four from Full.
struct FullChild : Full
{
};
} // namespace DirectorTests

// The class of that name in the tests' image.
ScriptingClassPtr DirectorTestClass(const char* name);
