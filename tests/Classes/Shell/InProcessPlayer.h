// The whole player in the test's process, started through the shell's entry
// points on the sample data, with the process exit and the shell's context
// release recorded instead of done. The engine can be started once per
// process (CTest runs each test in a process of its own). A player still
// running when the test ends quits as the shell quits it before the process
// ends, so no engine thread outlives what the exit-time destructors free.
#pragma once

#include "Classes/Player/PlayerStages.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace InProcessPlayer
{
inline int s_ExitStatus = -1;
inline GLContextHandle s_Context = 0;
inline std::string s_Folder;
inline bool s_Started = false;
// Whether Start set the platform root (Forget undoes it).
inline bool s_SetPlatformRoot = false;

// Said by a test skipped because an earlier test of the same run started
// (and shut down) the engine.
inline constexpr const char* kStartsOncePerProcess =
    "the engine starts once per process; run this test on its own (as CTest does)";

inline bool StartedBefore()
{
    return s_Started;
}

inline void RecordExit(int status)
{
    s_ExitStatus = status;
}

// The shell's part of shut-down: the context goes before the engine's last
// step empties the context table.
inline void ReleaseContext()
{
    DestroyGLContext(s_Context);
    s_Context = 0;
}

// Whether the test named a platform root (set one, or ORVIX_PLATFORM_ROOT):
// the root is then not the user's data folder.
inline bool NamesPlatformRoot()
{
    if (std::getenv("ORVIX_PLATFORM_ROOT") != nullptr)
        return true;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string user;
    if (xdg != nullptr && *xdg != '\0')
        user = std::string(xdg) + "/orvix3d";
    else if (home != nullptr && *home != '\0')
        user = std::string(home) + "/.local/share/orvix3d";
    std::string root = GetPlatformFolderRoot();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    while (user.size() > 1 && user.back() == '/')
        user.pop_back();
    return root != user;
}

// Up to the loaded first scene of the bundle (the sample's by default) on a
// screen of that many pixels (32 x 32 by default; a height left out is the
// width); preferences and the platform folders live in a fresh folder.
inline void Start(const char* bundle = ORVIX_SAMPLE_BUNDLE, int width = 32, int height = 0)
{
    s_Started = true;
    char pattern[] = "/tmp/orvix-startup-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    s_Folder = pattern;
    // The persistent data folder (stores, the share image) under the same
    // folder, never the user's, unless the test named a platform root.
    s_SetPlatformRoot = !NamesPlatformRoot();
    if (s_SetPlatformRoot)
        SetPlatformFolderRoot((s_Folder + "/root").c_str());
    SetPlayerExitFunction(&RecordExit);
    SetReleaseDisplaysFunction(&ReleaseContext);

    const char* const arguments[] = {"orvix-player"};
    PlayerPreInit(1, arguments);
    ASSERT_TRUE(InstallPlayerPreferences(s_Folder + "/PlayerPreferences"));
    PlayerInitNoGraphics(bundle);
    ASSERT_EQ(-1, s_ExitStatus) << "the stage without graphics failed";
    GLContextDesc desc;
    desc.width = width;
    desc.height = height > 0 ? height : width;
    s_Context = CreateGLContext(desc);
    ASSERT_NE(0u, s_Context);
    ASSERT_TRUE(SetCurrentGLContext(s_Context));
    PlayerInitGraphics();
    ASSERT_EQ(-1, s_ExitStatus) << "the graphics stage failed";
    // The shell gives the screen its surface's size; here the context's
    // surface is the screen, so cameras get a viewport.
    SetScreenSize(desc.width, desc.height);
    PlayerLoadFirstScene();
}

// The loaded component of class T (by its class ID, subclasses included)
// whose GameObject has that name; null when there is none.
template <class T> T* FindComponentOn(const char* gameObjectName)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(T::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr &&
            std::strcmp(component->GetName(), gameObjectName) == 0)
            return component;
    }
    return nullptr;
}

// Switches the sample's GUI panel off: on the small screens of the scene
// tests it would cover what they look at.
inline void HideGUIPanel()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(Orvix::GameObject::kClassID, objects, false);
    for (Object* object : objects)
    {
        if (std::strcmp(object->GetName(), "GUIPanel") == 0)
            static_cast<Orvix::GameObject*>(object)->SetActive(false);
    }
}

// Quits a player still running (the shell's quit: every engine thread
// stopped and joined, the context released), undoes the installed functions
// and removes the folder. Once per started player.
inline void Forget()
{
    if (!s_Started || s_Folder.empty())
        return;
    if (IsEngineInitialised())
        PlayerShutdown();
    SetPlayerExitFunction(nullptr);
    SetReleaseDisplaysFunction(nullptr);
    if (s_SetPlatformRoot)
        SetPlatformFolderRoot(nullptr);
    s_SetPlatformRoot = false;
    std::system(("rm -rf '" + s_Folder + "'").c_str());
    s_Folder.clear();
}

// A test that stopped before its Forget (a failed assertion) still quits the
// player before the program's exit.
class ForgetAtExit : public ::testing::Environment
{
public:
    void TearDown() override { Forget(); }
};
// gtest owns and deletes the environment.
inline ::testing::Environment* const s_ForgetAtExit =
    ::testing::AddGlobalTestEnvironment(new ForgetAtExit);
} // namespace InProcessPlayer
