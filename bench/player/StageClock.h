// Times the consecutive steps of a program that a start-up benchmark runs as
// a child: each Stage prints "stage <name> <ms> <processor ms>" on standard
// output for the time since the previous Stage (or since construction), the
// processor time counting every thread of the process.
#pragma once

#include <cstdio>
#include <time.h>

class StageClock
{
public:
    StageClock() : m_Wall(Now(CLOCK_MONOTONIC)), m_Processor(Now(CLOCK_PROCESS_CPUTIME_ID)) {}

    void Stage(const char* name)
    {
        const double wall = Now(CLOCK_MONOTONIC);
        const double processor = Now(CLOCK_PROCESS_CPUTIME_ID);
        std::printf("stage %s %.3f %.3f\n", name, wall - m_Wall, processor - m_Processor);
        m_Wall = wall;
        m_Processor = processor;
    }

private:
    static double Now(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    double m_Wall;
    double m_Processor;
};
