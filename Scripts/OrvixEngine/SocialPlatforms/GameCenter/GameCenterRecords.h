// OrvixEngine.SocialPlatforms.GameCenter: the records the native Game Center
// bridge fills (one layout, Classes/GameCenter/GameCenterScriptData.h) and
// their conversions into the social API's data. Main thread.
#pragma once

#include "Classes/GameCenter/GameCenterScriptData.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialData.h"

#include <cstdint>

namespace OrvixEngine::SocialPlatforms::GameCenter
{
// A friend exactly when the record says 1; state offline.
SocialUserProfile* ToUserProfile(const GcUserProfileData& data);
// Stores the converted profile at index; an index outside the array logs and
// changes nothing. A null array raises NullReferenceException.
void AddToArray(const GcUserProfileData& data, ScriptArray<SocialUserProfile*>*& array, std::int32_t index);
SocialAchievementDescription* ToAchievementDescription(const GcAchievementDescriptionData& data);
// The report date counts seconds from 1970-01-01 00:00:00.
SocialAchievement* ToAchievement(const GcAchievementData& data);
// The value joins the halves back: high word shifted up, low word unsigned.
SocialScore* ToScore(const GcScoreData& data);

// 1970-01-01 00:00:00 plus the seconds.
System::DateTime GameCenterDateFromSeconds(std::int32_t secondsSince1970);
} // namespace OrvixEngine::SocialPlatforms::GameCenter
