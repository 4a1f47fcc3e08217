// Whole programs run as child processes and measured from outside: wall time
// from fork to reaping, peak resident memory (the child's own rusage), exit
// status, and each line the child writes to its standard output with the
// time it arrived. Children are started by a small helper process forked
// before the benchmark program grows: a child's peak memory counts the
// memory of the process it was forked from, so forking from a benchmark that
// runs a whole engine would hide the child's own figure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChildLine
{
    double atMs = 0.0; // since the child was started
    std::string text;
};

struct ChildRun
{
    bool started = false;
    int exitStatus = -1; // -1 when it did not exit normally
    double wallMs = 0.0;
    double cpuMs = 0.0; // user and system time of all its threads
    double peakMemoryMB = 0.0;
    std::vector<ChildLine> lines;

    // The arrival time of the first line that starts with `prefix`, or -1.
    double LineTimeMs(const char* prefix) const;
};

// Forks the helper. Call first thing in main, before anything large is
// loaded or allocated; false when the helper could not be made.
bool StartChildRunner();
void StopChildRunner();

// Runs `arguments` (the program path first) with `environment` entries
// ("NAME=value") added, standard input and error closed to /dev/null.
ChildRun RunChild(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment);
