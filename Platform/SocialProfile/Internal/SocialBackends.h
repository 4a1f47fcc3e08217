// The two back ends of the social-profile service and the formats of the
// "http" back end's requests and answers. Private to Platform/SocialProfile
// (and its tests).
#pragma once

#include "Platform/SocialProfile/SocialProfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<SocialProfileBackend> CreateUnavailableSocialBackend();
// endpoint: an address IsSocialEndpointAddress accepts, without a trailing '/'.
std::unique_ptr<SocialProfileBackend> CreateHttpSocialBackend(const std::string& endpoint);

// A login answer: a JSON object whose "profileId", "firstName", "lastName"
// and "username" are texts (other members are ignored). False with the
// reason (which never quotes the answer) otherwise; user is then untouched.
bool ParseSocialLoginAnswer(const std::string& body, SocialProfileUser& user, std::string& reason);
// {"leaderboards": [{"id", "title", "userRank", "userScore"}, ...]}: texts,
// then a 32-bit and a 64-bit integer; at most kSocialProfileMaxLeaderboards
// entries. False with the reason otherwise; page is then untouched.
bool ParseSocialLeaderboardPage(const std::string& body, std::vector<SocialLeaderboardEntry>& page,
                                std::string& reason);

// The multipart/form-data body of a share: the field "message" (UTF-8 text),
// then the file part "image" (image/jpeg) named fileName. The boundary must
// occur in neither part.
std::string BuildSocialShareBody(const std::string& message, const std::vector<std::uint8_t>& image,
                                 const std::string& fileName, const std::string& boundary);
// A boundary that occurs in neither part: the fixed one, or it followed by
// the first counter value that makes it so.
std::string ChooseSocialShareBoundary(const std::string& message,
                                      const std::vector<std::uint8_t>& image);
inline constexpr const char kSocialShareBoundary[] = "OrvixSocialShareBoundary";
