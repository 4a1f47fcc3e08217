// Brings a test or benchmark process up as the engine's first start-up stage
// does: the calling thread becomes the main thread, the memory router makes
// its default allocators and the main thread's temporary stack, and the
// registered start-up callbacks run. Safe to call more than once.
#pragma once

void StartEngineBaseForTests();
