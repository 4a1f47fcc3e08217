/*
 * Tests the registry that hands out interfaces by GUID and the list of device event callbacks kept
 * behind the graphics interface. The engine base is started first, and the graphics interface is
 * then looked up in the registry. Both registry and callback list are reached through global
 * functions, so what a test registers is not confined to a local object.
 */
#include "Runtime/GfxDevice/Core/PluginInterfaces.h"

#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
// Each N gives a function with its own address. The bodies are empty because the tests only
// compare addresses.
template <int N> void Callback(int)
{
}
} // namespace

TEST(PluginInterfaces, GraphicsInterfaceIsRegisteredAndFirstRegistrationWins)
{
    StartEngineBaseForTests();
    PluginInterfaceRegistry& registry = GetPluginInterfaceRegistry();
    auto* graphics = static_cast<PluginGraphicsInterface*>(
        registry.GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRenderer(), 4);

    int first = 1;
    int second = 2;
    const PluginInterfaceGUID guid = {1, 2};
    EXPECT_EQ(registry.GetInterface(guid), nullptr);
    registry.RegisterInterface(guid, &first);
    registry.RegisterInterface(guid, &second);
    EXPECT_EQ(registry.GetInterface(guid), &first);
    // The same two numbers in the other order are a different key.
    EXPECT_EQ(registry.GetInterface(PluginInterfaceGUID{2, 1}), nullptr);
}

TEST(PluginInterfaces, DeviceEventListHoldsThirtyTwoAndUnregisterKeepsOrder)
{
    StartEngineBaseForTests();
    auto* graphics = static_cast<PluginGraphicsInterface*>(
        GetPluginInterfaceRegistry().GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    graphics->RegisterDeviceEventCallback(Callback<1>);
    graphics->RegisterDeviceEventCallback(Callback<2>);
    graphics->RegisterDeviceEventCallback(Callback<3>);
    graphics->UnregisterDeviceEventCallback(Callback<2>);
    // The exact count relies on the list being empty when this test starts.
    ASSERT_EQ(GetDeviceEventCallbackCount(), 2);
    EXPECT_EQ(GetDeviceEventCallback(0), &Callback<1>);
    EXPECT_EQ(GetDeviceEventCallback(1), &Callback<3>);
    graphics->UnregisterDeviceEventCallback(Callback<9>); // absent: nothing happens
    EXPECT_EQ(GetDeviceEventCallbackCount(), 2);

    // Two callbacks are already in the list, so starting at 2 adds 30 and fills it. The same
    // function is accepted each time; duplicates are not merged.
    for (int i = 2; i < kMaxDeviceEventCallbacks; ++i)
        graphics->RegisterDeviceEventCallback(Callback<4>);
    EXPECT_EQ(GetDeviceEventCallbackCount(), 32);
    graphics->RegisterDeviceEventCallback(Callback<5>); // refused with a report
    EXPECT_EQ(GetDeviceEventCallbackCount(), 32);
    // The last slot still holds the earlier callback, so the refused one has replaced nothing.
    EXPECT_EQ(GetDeviceEventCallback(31), &Callback<4>);
    EXPECT_EQ(GetDeviceEventCallback(0), &Callback<1>);
}
