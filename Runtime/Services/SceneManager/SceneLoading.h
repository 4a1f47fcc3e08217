// Scene requests: turning a scene name or build index into its scene file and
// shared-assets file, and starting loads as LoadSceneOperations, in the
// background or synchronously. Main thread.
#pragma once

#include "Runtime/Services/SceneManager/LoadSceneOperation.h"

#include <string>

struct SceneRecord;

// Index -1 asks by name. False (after the "couldn't be loaded" error) when
// neither a loaded streamed-scene bundle nor the build settings know it.
bool ResolveSceneToLoad(const std::string& name, int buildIndex, std::string& scenePath,
                        std::string& sharedAssetsPath, int& outBuildIndex);
// Records the request and queues the load (a single-scene load also queues
// an unused-asset sweep behind it). The caller owns the creation reference.
LoadSceneOperation* CreateSceneAndLoad(const std::string& scenePath,
                                       const std::string& sharedAssetsPath, int buildIndex,
                                       SceneLoadMode mode, bool mustCompleteNextFrame,
                                       SceneRecord** outRecord = nullptr);
// Loads and waits. The scene's record, or null when a single-scene load of a
// file that could not be opened dropped it.
SceneRecord* LoadSceneSynchronously(const std::string& scenePath,
                                    const std::string& sharedAssetsPath, int buildIndex,
                                    SceneLoadMode mode);
// Start-up: scene 0 from "mainData" and "sharedassets0.assets".
SceneRecord* LoadFirstScene();
// The body of the script API's background load: null when the scene is
// unknown; otherwise the operation, whose creation reference goes to the
// caller.
LoadSceneOperation* LoadLevelAsync(const std::string& name, int buildIndex, bool additive,
                                   bool mustCompleteNextFrame);
// The script API's loadedLevelName.
std::string GetLoadedLevelName();
