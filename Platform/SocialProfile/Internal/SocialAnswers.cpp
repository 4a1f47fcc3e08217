// The "http" back end's formats: the login answer, the leaderboard page and
// the multipart body of a share. Answers are outside data: every member is
// checked for its type before anything is kept.
#include "Platform/SocialProfile/Internal/SocialBackends.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace
{
// Turns login and leaderboard answers into plain structs and builds the multipart body of a share.
// Both parsers go through ParseObject and then the member helpers, which stop at the first failed
// check with a reason. Results are gathered in a local and moved to the caller's output only after
// the last check, which is what keeps that output untouched on failure. For a share,
// ChooseSocialShareBoundary has to come first, because BuildSocialShareBody uses the boundary
// unchecked.
bool TextMember(const nlohmann::json& object, const char* name, std::string& value,
                std::string& reason)
{
    const auto found = object.find(name);
    if (found == object.end())
    {
        reason = std::string("the answer has no \"") + name + "\"";
        return false;
    }
    if (!found->is_string())
    {
        reason = std::string("the answer's \"") + name + "\" is not a text";
        return false;
    }
    value = found->get<std::string>();
    return true;
}

// Accepts an integer from low to high. The unsigned branch compares with high only, so low must
// not be above zero and high must not be negative.
bool IntegerMember(const nlohmann::json& object, const char* name, std::int64_t low,
                   std::int64_t high, std::int64_t& value, std::string& reason)
{
    const auto found = object.find(name);
    if (found == object.end())
    {
        reason = std::string("an entry has no \"") + name + "\"";
        return false;
    }
    // The JSON library parses non-negative integers as unsigned, and is_number_integer is true for
    // those too, so this test comes first. Comparing before the cast stops 9223372036854775808
    // from turning negative; for userRank, 3000000000 is above 2147483647 and is refused.
    if (found->is_number_unsigned())
    {
        const std::uint64_t number = found->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(high))
        {
            reason = std::string("an entry's \"") + name + "\" is out of range";
            return false;
        }
        value = static_cast<std::int64_t>(number);
        return true;
    }
    // Floating-point numbers are refused even when whole, such as 5.0. An integer too large for 64
    // bits is parsed as floating point and also ends here.
    if (!found->is_number_integer())
    {
        reason = std::string("an entry's \"") + name + "\" is not an integer";
        return false;
    }
    value = found->get<std::int64_t>();
    // The value is already written when this test fails, so callers must ignore it after a false
    // return.
    if (value < low || value > high)
    {
        reason = std::string("an entry's \"") + name + "\" is out of range";
        return false;
    }
    return true;
}

bool ParseObject(const std::string& body, nlohmann::json& json, std::string& reason)
{
    // The last argument turns parse exceptions off; a syntax error or an empty body gives a
    // discarded value instead.
    json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded())
    {
        reason = "the answer is not JSON";
        return false;
    }
    if (!json.is_object())
    {
        reason = "the answer is not a JSON object";
        return false;
    }
    return true;
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

bool Contains(const std::vector<std::uint8_t>& haystack, const std::string& needle)
{
    // Compares unsigned bytes with chars, which matches as long as the needle is ASCII, as the
    // boundary is.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// A file name inside the quoted parameter: no quote, backslash or control byte.
std::string QuotableFileName(const std::string& name)
{
    std::string quoted = name;
    for (char& c : quoted)
    {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative chars and count as
        // control bytes. They are kept, while a"b.jpg becomes a_b.jpg.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\')
            c = '_';
    }
    return quoted;
}
} // namespace

bool ParseSocialLoginAnswer(const std::string& body, SocialProfileUser& user, std::string& reason)
{
    nlohmann::json json;
    if (!ParseObject(body, json, reason))
        return false;
    SocialProfileUser parsed;
    // The final move replaces the whole user, so the caller's provider has to be carried over.
    parsed.provider = user.provider;
    if (!TextMember(json, "profileId", parsed.profileId, reason) ||
        !TextMember(json, "firstName", parsed.firstName, reason) ||
        !TextMember(json, "lastName", parsed.lastName, reason) ||
        !TextMember(json, "username", parsed.username, reason))
        return false;
    user = std::move(parsed);
    return true;
}

bool ParseSocialLeaderboardPage(const std::string& body, std::vector<SocialLeaderboardEntry>& page,
                                std::string& reason)
{
    nlohmann::json json;
    if (!ParseObject(body, json, reason))
        return false;
    const auto list = json.find("leaderboards");
    // A missing list and a member of another type share one reason. An empty list is valid and
    // gives an empty page.
    if (list == json.end() || !list->is_array())
    {
        reason = "the answer has no \"leaderboards\" list";
        return false;
    }
    // Checked before the reserve, so the list's size cannot force a larger allocation; exactly
    // 1000 entries pass.
    if (list->size() > kSocialProfileMaxLeaderboards)
    {
        reason = "the page holds " + std::to_string(list->size()) + " leaderboards, more than " +
                 std::to_string(kSocialProfileMaxLeaderboards);
        return false;
    }
    std::vector<SocialLeaderboardEntry> parsed;
    parsed.reserve(list->size());
    for (const nlohmann::json& item : *list)
    {
        if (!item.is_object())
        {
            reason = "a leaderboard entry is not an object";
            return false;
        }
        SocialLeaderboardEntry entry;
        // IntegerMember writes 64 bits, so the rank is read into a wide local first. Its 32-bit
        // bounds make the later narrowing lossless.
        std::int64_t rank = 0;
        if (!TextMember(item, "id", entry.id, reason) || !TextMember(item, "title", entry.title, reason) ||
            !IntegerMember(item, "userRank", std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), rank, reason) ||
            !IntegerMember(item, "userScore", std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), entry.userScore, reason))
            return false;
        entry.userRank = static_cast<std::int32_t>(rank);
        parsed.push_back(std::move(entry));
    }
    // Replaces whatever the page held before; nothing is appended to it.
    page = std::move(parsed);
    return true;
}

std::string BuildSocialShareBody(const std::string& message, const std::vector<std::uint8_t>& image,
                                 const std::string& fileName, const std::string& boundary)
{
    std::string body;
    // The extra 512 is room for the delimiters and headers; a long file name merely makes the
    // string grow.
    body.reserve(image.size() + message.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"message\"\r\n";
    body += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    body += message;
    // The line break before a delimiter belongs to the delimiter, not to the part, so the message
    // arrives without an added line end. The same holds after the image.
    body += "\r\n--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"image\"; filename=\"" +
            QuotableFileName(fileName) + "\"\r\n";
    body += "Content-Type: image/jpeg\r\n\r\n";
    body.append(image.begin(), image.end());
    // The trailing "--" marks the end of the last part.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::string ChooseSocialShareBoundary(const std::string& message,
                                      const std::vector<std::uint8_t>& image)
{
    std::string boundary = kSocialShareBoundary;
    // Each candidate is searched for in both parts again. If the message contains the fixed
    // boundary, the fixed text followed by 1 is tried, then 2, and so on.
    for (unsigned counter = 1; Contains(message, boundary) || Contains(image, boundary); ++counter)
        boundary = kSocialShareBoundary + std::to_string(counter);
    return boundary;
}
