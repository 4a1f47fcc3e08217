// Brings the engine's classes up in a test or benchmark process in the order
// the player's start-up uses: classes registered and initialised, the global
// manager table, the message dispatch table, then the classes' post-init.
#pragma once

void InitializeEngineClassesForTests();

class Object;

// Destroys every object still registered but `kept`.
void DestroyAllObjectsForTest(const Object* kept = nullptr);

// One test's fresh object model: the start-up callbacks, a new object
// registry, the global manager table cleared, then the classes as above.
void StartEngineObjectsForTest();
// Its end: DestroyAllObjectsForTest, then the message
// dispatch table, the classes, the manager table and the registry go.
void StopEngineObjectsForTest();
