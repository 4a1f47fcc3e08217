// Whether the program runs as CI's smoke run (CTest's "<name>.smoke", which
// sets ORVIX_BENCH_SMOKE): one iteration of each case, only to show that every
// case still runs. A program whose input takes seconds to make takes a smaller
// one then; run alone, it measures its full-size input.
#pragma once

#include <cstdlib>

inline bool IsBenchSmokeRun()
{
    const char* value = std::getenv("ORVIX_BENCH_SMOKE");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}
