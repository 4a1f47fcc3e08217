/*
 * Keeps one process-wide flag, true until a caller first changes it.
 */
#include "Runtime/Services/Time/PlayerRunState.h"

namespace
{
bool s_PlayerRunning = true;
} // namespace

bool IsPlayerRunning()
{
    return s_PlayerRunning;
}

void SetPlayerRunning(bool running)
{
    s_PlayerRunning = running;
}
