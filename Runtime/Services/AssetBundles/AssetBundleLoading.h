// Opening an asset bundle: a finished web stream's files become loaded
// streams of the persistent manager under archive paths, the bundle is
// checked (file names, files already open, runtime and type compatibility),
// its AssetBundle found or created, tied to the stream and registered.
// The cached-download path reuses the checks and the stream clean-up.
//
// Main thread, except CheckTypeCompatibility and UnloadLoadedStreams, which
// keep no state and also run on the loading thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class AssetBundle;
class BundleArchive;
class WebStream;
class WWW;

// The bundle of a finished download, or null: no data yet, a request that
// ended with an error, or a bundle that fails to open (reported). A second
// call returns the same bundle while it lives.
AssetBundle* GetAssetBundle(WWW& request);

// Null, silently, without a stream or a file list. displayName is quoted in
// every message (the request's URL).
AssetBundle* LoadAssetBundleFromWebStream(WebStream* stream, const char* displayName,
                                          bool checkCompatibility);
// Once the bundle's files are loaded: finds the AssetBundle in the first file
// (path ID 1, else 2) or makes an empty one, attaches the archive and the
// stream, checks and registers it. Null after a report.
AssetBundle* CreateAssetBundleForFiles(const char* displayName, const std::string& firstFilePath,
                                       std::unique_ptr<BundleArchive> archive, WebStream* stream,
                                       bool checkCompatibility);

// False with the error text when the bundle was not built for this runtime.
bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* displayName,
                               std::string& error);
// False with the error text when the loaded file at the path stores, without
// type trees, a class or script type whose hash differs from the build's.
bool CheckTypeCompatibility(const std::string& path, const char* displayName, std::string& error);
// Unloads each stream, destroyed-object bookkeeping included.
void UnloadLoadedStreams(const std::vector<std::string>& paths);
