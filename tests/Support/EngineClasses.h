// Brings the engine's classes up in a test or benchmark process in the order
// the player's start-up uses: classes registered and initialised, the global
// manager table, the message dispatch table, then the classes' post-init.
#pragma once

void InitializeEngineClassesForTests();
