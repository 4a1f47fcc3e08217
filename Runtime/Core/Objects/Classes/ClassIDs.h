// IDs of the classes that code below them must recognise by number: loading,
// unloading, cloning and the script bridge treat these kinds specially but
// cannot include the classes themselves.
#pragma once

constexpr int kComponentClassID = 2;
constexpr int kMaterialClassID = 21;
constexpr int kTextureClassID = 27;
constexpr int kMeshClassID = 43;
constexpr int kAnimationClipClassID = 74;
// MonoBehaviour: a component whose behaviour is a script.
constexpr int kScriptComponentClassID = 114;
constexpr int kMonoScriptClassID = 115;
constexpr int kAssetBundleClassID = 142;
