/*
 * Turns a dotted system version into global flags that other shell code branches on, as
 * RotateViewController does with ios8OrNewer. Versions are compared number by number, so 10.0 is
 * newer than 9.1 although it sorts before it as text.
 */
#include "Classes/UI/ShellFeatures.h"

#include <cstdlib>

bool ios7OrNewer = true;
bool ios8OrNewer = true;
bool ios81OrNewer = true;
bool ios82OrNewer = true;
bool ios9OrNewer = true;
bool ios91OrNewer = true;
bool gyroscopeFeature = false;
bool stylusTouchFeature = false;

namespace
{
// The first three numeric components; missing ones are 0.
void ParseVersion(const char* text, long (&parts)[3])
{
    for (long& part : parts)
        part = 0;
    for (long& part : parts)
    {
        char* end = nullptr;
        part = std::strtol(text, &end, 10);
        // Stops at the first part that has no digits or no dot after it, leaving the rest at 0:
        // "9" gives 9, 0, 0 and so equals "9.0".
        if (end == text || *end != '.')
            break;
        text = end + 1;
    }
}

// Numeric comparison of dotted versions: negative, 0 or positive.
int CompareVersions(const char* left, const char* right)
{
    long a[3];
    long b[3];
    ParseVersion(left, a);
    ParseVersion(right, b);
    for (int i = 0; i < 3; ++i)
    {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
} // namespace

void SetSystemVersionFlags(const char* version)
{
    // A null version counts as 0, which turns all six version flags off.
    const char* v = version != nullptr ? version : "0";
    ios7OrNewer = CompareVersions(v, "7.0") >= 0;
    ios8OrNewer = CompareVersions(v, "8.0") >= 0;
    ios81OrNewer = CompareVersions(v, "8.1") >= 0;
    ios82OrNewer = CompareVersions(v, "8.2") >= 0;
    ios9OrNewer = CompareVersions(v, "9.0") >= 0;
    ios91OrNewer = CompareVersions(v, "9.1") >= 0;
}

void RegisterShellFeatures()
{
    gyroscopeFeature = false;
    stylusTouchFeature = false;
}
