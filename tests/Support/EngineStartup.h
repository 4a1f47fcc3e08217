// Brings a test or benchmark process up as the engine's first start-up stage
// does: the calling thread becomes the main thread, the memory router makes
// its default allocators and the main thread's temporary stack, and the
// registered start-up callbacks run. Safe to call more than once.
#pragma once

void StartEngineBaseForTests();

// For a test program's global environment: when a start-up step every test
// needs fails, ends the process with a failure naming the step. (A failed
// assertion there would only skip the tests, and a skip reads as a pass.)
void RequireForAllTests(bool succeeded, const char* step);
