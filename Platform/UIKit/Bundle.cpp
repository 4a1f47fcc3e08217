/*
 * Keeps the identifier the shell hands over in one string and the first non-empty reading of it in
 * a heap-held copy, which exists only between the registrar's two callbacks and ignores later
 * changes of the first.
 */
#include "Platform/UIKit/Bundle.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

namespace
{
std::string s_MainBundleIdentifier;
std::string* s_CachedIdentifier = nullptr;

void CreateCache(void*)
{
    if (s_CachedIdentifier == nullptr)
        s_CachedIdentifier = new std::string();
}

void FreeCache(void*)
{
    delete s_CachedIdentifier;
    s_CachedIdentifier = nullptr;
}

StartupShutdownRegistrar s_BundleCacheRegistrar(CreateCache, FreeCache);
} // namespace

void SetMainBundleIdentifier(const char* identifier)
{
    s_MainBundleIdentifier = identifier != nullptr ? identifier : "";
}

std::string GetMainBundleIdentifier()
{
    if (s_MainBundleIdentifier.empty())
        ReportLogMessageOnce(
            "The bundle identifier is unavailable: the player settings have not given one yet",
            kLogModeLog, 0);
    return s_MainBundleIdentifier;
}

std::string GetBundleIdentifier()
{
    if (s_CachedIdentifier == nullptr)
        return GetMainBundleIdentifier();
    // An empty answer does not settle the copy: each call asks again until there is text.
    if (s_CachedIdentifier->empty())
        *s_CachedIdentifier = GetMainBundleIdentifier();
    return *s_CachedIdentifier;
}
