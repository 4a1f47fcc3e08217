/*
 * Shows a web page over the paused player, with a close button. load puts the view and button in
 * the key window and starts the request, and action takes them down and resumes the player. A
 * failed load is answered with a small error page in the same view.
 */
#include "Classes/UI/WebViewController.h"

#include "Classes/Player/PlayerStages.h"
#include "Platform/UIKit/Application.h"

namespace
{
constexpr const char* kErrorPageStart = "<html><center><font size=+5 color='red'>An error occurred:<br>";
constexpr const char* kErrorPageEnd = "</font></center></html>";
} // namespace

std::string EscapeHTMLText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Each character is replaced once in a single pass, so the ampersands of added entities are
    // not escaped again: "a<b" becomes "a&lt;b".
    for (const char c : text)
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

WebViewController::WebViewController()
    : m_webView(std::make_unique<WebView>(kWebViewFrame)), m_closeButton(std::make_unique<WebCloseButton>())
{
    m_webView->whiteBackground = true;
    m_webView->scalesPageToFit = true;
    m_webView->viewDelegate = this;
    m_closeButton->frame = kCloseButtonFrame;
    m_closeButton->title = "Close";
    m_closeButton->clearBackground = true;
}

WebViewController::~WebViewController()
{
    // The view holds a plain pointer to this object, so it is cleared before the teardown.
    m_webView->viewDelegate = nullptr;
    m_webView->RemoveFromSuperview();
    m_closeButton->inKeyWindow = false;
}

void WebViewController::load(const std::string& urlText)
{
    m_webView->AddToKeyWindow();
    m_closeButton->inKeyWindow = true;
    SetStatusBarHidden(false);
    m_webView->LoadRequest(urlText);
}

void WebViewController::action()
{
    m_webView->RemoveFromSuperview();
    m_closeButton->inKeyWindow = false;
    SetStatusBarHidden(true);
    SetPlayerPause(kPlayerRunning, true);
}

void WebViewController::WebViewDidFailLoad(WebView& view, const std::string& localizedDescription)
{
    // Escaping makes markup characters in the description show as text.
    view.LoadHTMLString(kErrorPageStart + EscapeHTMLText(localizedDescription) + kErrorPageEnd);
}
