/*
 * Turns the flat records for scores, achievements, achievement descriptions and friends into new
 * objects of the social API, and registers the record types with the script runtime. Each
 * converter reads one record and allocates one object, passing strings through as they are and
 * turning integer flags into bool. The score and achievement converters share one date helper, and
 * AddToArray adds a bounds check around the profile converter.
 */
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace OrvixEngine::SocialPlatforms::GameCenter
{
System::DateTime GameCenterDateFromSeconds(std::int32_t secondsSince1970)
{
    // 86400 gives 1970-01-02 00:00:00, and a negative count gives a date before 1970. The 32-bit
    // count ends at 2038-01-19 03:14:07.
    return System::DateTime::Make(1970, 1, 1, 0, 0, 0).AddSeconds(static_cast<double>(secondsSince1970));
}

SocialUserProfile* ToUserProfile(const GcUserProfileData& data)
{
    return ScriptNew<SocialUserProfile>(data.userName, data.userID, data.isFriend == 1, SocialUserState::Offline,
                                        ScriptAs<Texture2D>(data.image));
}

void AddToArray(const GcUserProfileData& data, ScriptArray<SocialUserProfile*>*& array, std::int32_t index)
{
    // The negative test runs first, so a negative index returns before the array is looked at; a
    // null array raises only for an index of 0 or more.
    if (index < 0 || index >= ScriptNullCheck(array)->Length())
    {
        Debug::Log(ORVIX_STR("Failed to add a user profile: the index is outside the array"));
        return;
    }
    array->At(index) = ToUserProfile(data);
}

SocialAchievementDescription* ToAchievementDescription(const GcAchievementDescriptionData& data)
{
    // Any non-zero hidden value counts as hidden, while the friend flag above must be exactly 1.
    return ScriptNew<SocialAchievementDescription>(data.identifier, data.title, ScriptAs<Texture2D>(data.image),
                                                   data.achievedDescription, data.unachievedDescription,
                                                   data.hidden != 0, data.points);
}

SocialAchievement* ToAchievement(const GcAchievementData& data)
{
    return ScriptNew<SocialAchievement>(data.identifier, data.percentCompleted, data.completed != 0,
                                        data.hidden != 0, GameCenterDateFromSeconds(data.lastReportedDate));
}

SocialScore* ToScore(const GcScoreData& data)
{
    // High 1 with all 32 low bits set gives 4294967296 + 4294967295 = 8589934591. Widened as
    // signed, that low half would count as -1 and give 4294967295.
    const std::int64_t value = (static_cast<std::int64_t>(data.valueHigh) << 32) +
                               static_cast<std::int64_t>(static_cast<std::uint32_t>(data.valueLow));
    return ScriptNew<SocialScore>(data.category, value, data.playerID, GameCenterDateFromSeconds(data.date),
                                  data.formattedValue, data.rank);
}
} // namespace OrvixEngine::SocialPlatforms::GameCenter

namespace
{
constexpr const char* kGameCenterRecordImage = "OrvixEngine.dll";
constexpr const char* kGameCenterRecordNamespace = "OrvixEngine.SocialPlatforms.GameCenter";

ORVIX_SCRIPT_CLASS(GcUserProfileData, kGameCenterRecordImage, kGameCenterRecordNamespace)
{
    ORVIX_FIELDS(userName, userID, isFriend, image);
}
ORVIX_SCRIPT_CLASS(GcAchievementDescriptionData, kGameCenterRecordImage, kGameCenterRecordNamespace)
{
    ORVIX_FIELDS(identifier, title, image, achievedDescription, unachievedDescription, hidden, points);
}
ORVIX_SCRIPT_CLASS(GcAchievementData, kGameCenterRecordImage, kGameCenterRecordNamespace)
{
    ORVIX_FIELDS(identifier, percentCompleted, completed, hidden, lastReportedDate);
}
ORVIX_SCRIPT_CLASS(GcScoreData, kGameCenterRecordImage, kGameCenterRecordNamespace)
{
    ORVIX_FIELDS(category, valueLow, valueHigh, date, formattedValue, playerID, rank);
}
} // namespace
