// Brings the engine's classes up in a test or benchmark process in the order
// the player's start-up uses: classes registered and initialised, the global
// manager table, the message dispatch table, then the classes' post-init.
#pragma once

// registerHandlers (when given) runs once the message dispatch table exists
// and before the classes' post-init: a test's own classes register their
// message handlers there.
void InitializeEngineClassesForTests(void (*registerHandlers)() = nullptr);

class Object;

// Destroys every object still registered but `kept`.
void DestroyAllObjectsForTest(const Object* kept = nullptr);

// One test's fresh object model: the classes an earlier fixture left up
// cleaned up, the start-up callbacks, a new object registry, the global
// manager table cleared, then the classes as above.
void StartEngineObjectsForTest(void (*registerHandlers)() = nullptr);
// Its end: DestroyAllObjectsForTest, then the message
// dispatch table, the classes, the manager table and the registry go.
void StopEngineObjectsForTest();
