// The shell's reading of the social-profile settings from the bundle's
// information property list at launch: "OrvixSocialEndpoint" (an absolute
// http(s) address picks the "http" back end) and "OrvixSocialProviders"
// (the four provider numbers). Only the bundle's own list configures it,
// never downloaded content. Main thread.
#pragma once

#include "Platform/SocialProfile/SocialProfile.h"

class PlistValue;

// Absent keys give the defaults (the "unavailable" back end, providers all
// 0); a value of the wrong form is reported and gives the same.
SocialProfileConfig ReadSocialProfileSettings(const PlistValue& info);
// Reads the loaded information property list and configures the service.
void ApplySocialProfileSettings();
