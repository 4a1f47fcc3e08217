// Loading assets out of an open bundle in the background: the operation the
// bundle's LoadAssetAsync queues (AssetBundle.h has the loading functions).
#pragma once

#include "Runtime/Services/Preload/LoadOperation.h"

// A plain load operation over the request's sorted preload list.
class LoadAssetBundleOperation : public LoadOperation
{
public:
    LoadAssetBundleOperation() = default;
    ~LoadAssetBundleOperation() override = default;
};
