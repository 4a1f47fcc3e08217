/*
 * Turns the game's calls into the numeric codes and joined ids that AnalyticsSdk takes. The
 * resource calls differ from each other only in the flow code and the progression calls in the
 * status and score, while the design calls first build one id text from their parts. Nothing is
 * kept here between calls: AnalyticsSdk decides whether an event is recorded, so a caller needs no
 * start call and gets no answer back.
 */
#include "Scripts/Game/Boot/AnalyticsEvents.h"

#include "Scripts/Game/Boot/AnalyticsSdk.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Both sets of codes cross into the SDK as plain integers, so the compiler cannot catch a mix-up:
// 1 is a source in a resource event and a start in a progression event.
constexpr std::int32_t kFlowSource = 1;
constexpr std::int32_t kFlowSink = 2;
constexpr std::int32_t kStatusStart = 1;
constexpr std::int32_t kStatusComplete = 2;
constexpr std::int32_t kStatusFail = 3;

// No separator goes between the third part and the suffix, so a suffix has to bring its own, as
// DesignSuffixA does with its leading colon.
String* JoinedId(String* first, System::Object* second, String* third, const char* suffix)
{
    return String::Concat(first, RecordedTimeSeparator, second, RecordedTimeSeparator, third,
                          suffix);
}
} // namespace

void AnalyticsEvents::ResourceGained(String* currency, std::int32_t amount, String* itemType,
                                     String* itemId)
{
    // The float holds whole amounts exactly up to 16,777,216; larger ones may be rounded.
    AnalyticsSdk::AddResourceEvent(kFlowSource, currency, static_cast<float>(amount), itemType,
                                   itemId);
}

void AnalyticsEvents::ResourceSinkEvent(String* currency, std::int32_t amount, String* itemType,
                                        String* itemId)
{
    AnalyticsSdk::AddResourceEvent(kFlowSink, currency, static_cast<float>(amount), itemType,
                                   itemId);
}

void AnalyticsEvents::ProgressionStarted(String* first, String* second, String* third)
{
    // A start has no score parameter, so 0 fills the place that the other two progression calls
    // use.
    AnalyticsSdk::AddProgressionEvent(kStatusStart, first, second, third, 0);
}

void AnalyticsEvents::ProgressionFailed(String* first, String* second, String* third,
                                        std::int32_t score)
{
    AnalyticsSdk::AddProgressionEvent(kStatusFail, first, second, third, score);
}

void AnalyticsEvents::ProgressionCompleted(String* first, String* second, String* third,
                                           std::int32_t score)
{
    AnalyticsSdk::AddProgressionEvent(kStatusComplete, first, second, third, score);
}

void AnalyticsEvents::DesignEventA(String* first, System::Object* second, String* third,
                                   float value)
{
    AnalyticsSdk::AddDesignEvent(JoinedId(first, second, third, DesignSuffixA), value);
}

void AnalyticsEvents::DesignEventB(String* first, System::Object* second, String* third,
                                   float value)
{
    AnalyticsSdk::AddDesignEvent(JoinedId(first, second, third, DesignSuffixB), value);
}

void AnalyticsEvents::DesignEvent(String* first, String* second, String* third, float value)
{
    AnalyticsSdk::AddDesignEvent(JoinedId(first, second, third, ""), value);
}

void AnalyticsEvents::InputDesignEvent(String* text)
{
    // The prefix already ends in a colon, so the text is joined directly: ControlSchemeSwipe gives
    // Input:ControlSchemeSwipe.
    AnalyticsSdk::AddDesignEvent(String::Concat(InputEventPrefix, text), 1.0f);
}

namespace
{
ORVIX_SCRIPT_CLASS(AnalyticsEvents, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(ResourceGained, ResourceSinkEvent, ProgressionStarted, ProgressionFailed,
                  ProgressionCompleted, DesignEventA, DesignEventB, DesignEvent, InputDesignEvent);
}
} // namespace
} // namespace Kelvandor
