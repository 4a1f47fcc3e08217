#include "Classes/UI/ShellAssert.h"

#include <cstdio>
#include <cstdlib>

void ShellAssertionFailure(const char* source, int line, const char* message)
{
    // Standard error, as the system's assertion handler writes it.
    std::fflush(stdout);
    std::fprintf(stderr, "*** Assertion failure in %s:%d\n%s\n", source, line, message);
    std::fflush(stderr);
    std::abort();
}
