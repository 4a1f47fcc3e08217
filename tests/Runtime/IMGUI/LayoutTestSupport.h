// The fixture of the automatic layout's pass tests: a 640 x 360 screen and
// the top group a behaviour's last layout event left in its cache.
#pragma once

#include "IMGUITestSupport.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "tests/Support/SizedScreen.h"

#include <memory>

class LayoutPassTest : public IMGUITest
{
protected:
    void SetUp() override
    {
        IMGUITest::SetUp();
        InitScreenManager(std::make_unique<SizedScreen>(640, 360));
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        IMGUITest::TearDown();
    }

    static OrvixEngine::LayoutGroup* TopGroup(MonoBehaviour* behaviour)
    {
        return OrvixEngine::GUILayoutUtility::SelectCache(behaviour->GetInstanceID(), false)
            ->currentGroup;
    }
};
