// The application's folders as the phone shell gives them, mapped to Linux.
//
// Layout (a phone-style sandbox under one root folder):
//   root        SetPlatformFolderRoot, else $ORVIX_PLATFORM_ROOT, else
//               $XDG_DATA_HOME/orvix3d, else $HOME/.local/share/orvix3d
//   documents   <root>/Documents
//   caches      <root>/Library/Caches
//   temporary   <root>/tmp
//   bundle      SetBundlePath, else $ORVIX_BUNDLE_PATH, else the folder of the
//               running program (the application folder that holds "Data")
// The getters only compute paths; they create nothing. Empty means none.
// Any thread may call them; the setters are meant for start-up and tests.
#pragma once

#include <cstdint>
#include <string>

std::string GetBundlePath();
std::string GetDocumentsPath();
std::string GetCachesPath();
std::string GetTemporaryPath();

// Null or empty returns to the environment's choice.
void SetPlatformFolderRoot(const char* root);
std::string GetPlatformFolderRoot();
void SetBundlePath(const char* path);

// Sets (flag 1) or removes (flag 0) the one-byte no-backup attribute
// "com.apple.MobileBackup" (value 1) on the path; on Linux it lives in the
// user attribute namespace. Answers whether the system call succeeded.
bool SetPathNoBackupFlag(const char* path, int flag);
// When the mask selects bit 0 or 3, sets the no-backup attribute when the
// values have bit 0 or 3 set and removes it otherwise; true without a call
// when the mask selects neither.
bool SetPlatformFileFlags(const char* path, std::uint32_t mask, std::uint32_t values);
