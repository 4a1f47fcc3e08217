// The step of a single-scene load that destroys the scene being replaced:
// its loaded records, its GameObjects (all but the persistent ones and those
// carrying hide flag 4) and the per-scene managers. Prints "UnloadTime".
// Main thread.
#pragma once

void DestroyPreviousSceneObjects();
