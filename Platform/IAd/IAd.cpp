/*
 * Gives the size an ad takes by its type, and turns down showing an interstitial with a false
 * answer and a log entry.
 */
#include "Platform/IAd/IAd.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>

AdSize ADBannerView::SizeThatFits(AdSize space) const
{
    if (m_Type == kAdTypeMediumRectangle)
        return AdSize{kMediumRectangleWidth, kMediumRectangleHeight};
    // The offered height plays no part: 320 by 480 gives 320 by 50, and a negative width counts as
    // 0.
    return AdSize{std::max(space.width, 0.0), kBannerHeight};
}

bool ADInterstitialAd::PresentFromViewController(const void*)
{
    ReportLogMessageOnce("No interstitial ad can be shown: there is no ad network on this platform",
                         kLogModeWarning, 0);
    return false;
}
