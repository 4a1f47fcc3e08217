// The runtime platform number that scripts read (Application.platform), the
// web-player test and the hardware report use. This player is the phone
// player, number 8; the numbers are the script API's enumeration.
#pragma once

enum RuntimePlatform : int
{
    kRuntimePlatformWebPlayerOSX = 3,
    kRuntimePlatformWebPlayerWindows = 5,
    kRuntimePlatformPhonePlayer = 8,
    kRuntimePlatformAndroid = 11,
};

constexpr RuntimePlatform GetRuntimePlatform()
{
    return kRuntimePlatformPhonePlayer;
}

constexpr bool IsWebPlayerPlatform(int platform)
{
    return platform == kRuntimePlatformWebPlayerOSX || platform == kRuntimePlatformWebPlayerWindows;
}
