/*
 * Validates web addresses and stands in for page loading: each LoadRequest ends in a logged
 * warning, a failure call to the delegate if one is set, and false.
 */
#include "Platform/WebView/WebView.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* kPagesCannotBeShown = "Web pages cannot be shown on this platform";
constexpr const char* kNotAWebAddress = "The text is not a web address (http or https)";

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}
} // namespace

bool WebAddressFromText(const std::string& text, std::string& address)
{
    // Cleared before text is read, so the two arguments must be different strings.
    address.clear();
    std::size_t hostStart = 0;
    if (StartsWithIgnoringCase(text, "http://"))
        hostStart = 7;
    else if (StartsWithIgnoringCase(text, "https://"))
        hostStart = 8;
    else
        return false;
    for (const char c : text)
    {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
        // unsigned they pass.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    // A host must follow the scheme.
    if (hostStart >= text.size() || text[hostStart] == '/' || text[hostStart] == '?' ||
        text[hostStart] == '#')
        return false;
    address = text;
    return true;
}

// The delegate is called before this returns and hears only the failure, never a start or finish.
// A malformed address and a well-formed one differ in the description it receives.
bool WebView::LoadRequest(const std::string& address)
{
    std::string checked;
    if (!WebAddressFromText(address, checked))
    {
        ReportLogMessage(kNotAWebAddress, 0, __FILE__, __LINE__, kLogModeWarning, 0);
        if (viewDelegate != nullptr)
            viewDelegate->WebViewDidFailLoad(*this, kNotAWebAddress);
        return false;
    }
    const std::string message = std::string(kPagesCannotBeShown) + ": " + checked;
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
    if (viewDelegate != nullptr)
        viewDelegate->WebViewDidFailLoad(*this, kPagesCannotBeShown);
    return false;
}

void WebView::LoadHTMLString(const std::string& html)
{
    // Replaces the earlier text and makes no delegate call.
    m_LoadedHTML = html;
}
