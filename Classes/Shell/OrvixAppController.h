// The application shell's spine on Linux: process entry, the application
// delegate that turns the life cycle into the engine's start-up stages,
// pause, focus and shut-down, and the frame loop driven by the display-link
// timer. The engine is reached only through the player entry points.
//
// Shell options (engine options such as "-batchmode" pass through to the
// engine's command line untouched):
//   --headless          no window even when a display is present
//   --frames N          quit after N presented frames (exit status 0)
//   --device-model M    the phone model the device facts report
//   <bundle folder>     the application folder holding "Data"
// Main thread only.
#pragma once

#include <string>

struct ShellOptions
{
    bool headless = false;
    // -1: run until asked to quit.
    int frameCount = -1;
    std::string deviceModel;
    std::string bundlePath;
};

// False with the reason in error for a malformed option.
bool ParseShellOptions(int argumentCount, const char* const* arguments, ShellOptions& options,
                       std::string& error);

// The process: answers the exit status (a failed start-up stage ends the
// process with status 1 before returning).
int RunOrvixApplication(int argumentCount, const char* const* arguments);

// Frames the main display presented since start-up.
int GetPresentedFrameCount();
