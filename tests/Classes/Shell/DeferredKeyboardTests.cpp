// A keyboard opened by script shows at the shell's next repaint, once however
// many openings came before it.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <gtest/gtest.h>

namespace
{
TEST(DeferredKeyboard, OpeningsBetweenTwoRepaintsShowTheKeyboardOnce)
{
    KeyboardDelegate::DestroyForTesting();
    int shows = 0;
    AddNotificationObserver(&shows, kKeyboardDidShowNotification,
                            [](void* counter, const Notification&) { ++*static_cast<int*>(counter); });
    // Nothing noted: a repaint shows nothing.
    PlayerShowDeferredKeyboard();
    EXPECT_EQ(nullptr, KeyboardDelegate::Existing());

    for (const char* text : {"one", "two"})
    {
        OpenKeyboard(0, 1, false, false, false, text, "");
        PlayerNoteDeferredKeyboard();
    }
    EXPECT_EQ(0, shows);
    EXPECT_FALSE(KeyboardDelegate::Existing()->wantsTextInput());
    PlayerShowDeferredKeyboard();
    PlayerShowDeferredKeyboard();
    EXPECT_EQ(1, shows);
    EXPECT_TRUE(KeyboardDelegate::Existing()->wantsTextInput());
    EXPECT_EQ("two", GetKeyboardText());

    RemoveNotificationObserver(&shows);
    KeyboardDelegate::DestroyForTesting();
}
} // namespace
