// The player's start-up benchmarks (PlayerStartupBench.cpp) and what the
// program's main needs of them: the stage child and the closing summary.
#pragma once

#include <string>

// Paths the start-up benchmarks run; set by main before the benchmarks run.
struct StartupBenchPaths
{
    std::string self;         // this program, for the stage child
    std::string platformRoot; // a fresh folder for the players' preferences
};
void SetStartupBenchPaths(const StartupBenchPaths& paths);

// The argument that makes this program the stage child: it runs the player's
// start-up stages through the shell's entry points in this process, prints
// "stage <name> <ms> <processor ms>" for each and exits.
constexpr const char* kPlayerStagesChildArgument = "--player-stages-child";
int RunPlayerStagesChild(const char* bundlePath, const std::string& platformRoot);

// Medians of every process run of this program, the player beside the
// bare-context baseline; nothing when either did not run.
void PrintStartupSummary();
