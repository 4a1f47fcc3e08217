// Whether the player is running (not paused, not in the background): the
// player's pause setter keeps it; runtime code that must not act while the
// player is paused reads it. Starts running. Main thread.
#pragma once

bool IsPlayerRunning();
void SetPlayerRunning(bool running);
