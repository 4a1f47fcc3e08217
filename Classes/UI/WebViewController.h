// The in-app web page: a web view with a "Close" button below it in the key
// window, over the game. Closing removes both, hides the status bar again and
// resumes the player. A page that fails to load is replaced by a red error
// page. Whoever shows it pauses the player first. Main thread only.
#pragma once

#include "Platform/WebView/WebView.h"

#include <memory>
#include <string>

// The rounded system button under the page.
struct WebCloseButton
{
    WebViewFrame frame;
    std::string title;
    bool clearBackground = false;
    bool inKeyWindow = false;
};

class WebViewController final : public WebViewDelegate
{
public:
    // The fixed layout of a 320 by 480 point screen; it does not follow the
    // screen's size or orientation.
    static constexpr WebViewFrame kWebViewFrame{0.0, 16.0, 320.0, 432.0};
    static constexpr WebViewFrame kCloseButtonFrame{0.0, 448.0, 320.0, 32.0};

    WebViewController();
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Adds the page and then the button to the key window, shows the status
    // bar and starts loading the address (any number of times).
    void load(const std::string& urlText);
    // The Close button.
    void action();

    void WebViewDidStartLoad(WebView&) override {}
    void WebViewDidFinishLoad(WebView&) override {}
    // Shows the error page with the description, escaped as HTML text.
    void WebViewDidFailLoad(WebView& view, const std::string& localizedDescription) override;

    WebView& webView() { return *m_webView; }
    const WebCloseButton& closeButton() const { return *m_closeButton; }

private:
    std::unique_ptr<WebView> m_webView;
    std::unique_ptr<WebCloseButton> m_closeButton;
};

// Text safe inside HTML: & < > " ' as character references.
std::string EscapeHTMLText(const std::string& text);
