// The player preferences' storage: the engine's PreferenceStore over the
// platform's user defaults (Platform/UIKit), one file in the persistent data
// folder. Keys have every "@" replaced by "_" on every read, write, test and
// delete, so both spellings address one entry. Integers, floats and strings
// keep their kind: a value read as another kind gives the caller's default.
// Main thread.
#pragma once

#include <string>

// The file the preferences live in: "<documents>/PlayerPreferences".
std::string GetPlayerPreferencesPath();

// Creates the store over the file, loads it and installs it behind
// PlayerPrefs and as the standard user defaults (Platform/UIKit). False
// (reported) when the folder cannot be made; a damaged file is reported and
// the readable entries are kept.
bool InstallPlayerPreferences(const std::string& path);
// Writes the file (PlayerPrefs::Save).
bool SavePlayerPreferences();
// Uninstalls and frees the store (shut-down; tests). Nothing is written.
void RemovePlayerPreferences();

// The key as stored: "@" -> "_".
std::string MangledPreferenceKey(const char* key);
