// The system's web view as the shell's in-app page uses it: a frame in the
// key window, a delegate told about loads, loading a web address or an HTML
// text. Main thread only.
//
// What works on this platform:
//   [x] the view's frame, settings, joining and leaving the key window
//   [x] web addresses: only absolute http and https addresses are taken;
//       other text gives no address and fails the load
//   [x] HTML text given to the view is kept (LoadedHTML), not drawn
//   [ ] pages: Linux has no web view. LoadRequest logs the address and that
//       pages cannot be shown here, answers false and tells the delegate the
//       load failed.
#pragma once

#include <string>

struct WebViewFrame
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

class WebView;

class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() = default;
    virtual void WebViewDidStartLoad(WebView& view) = 0;
    virtual void WebViewDidFinishLoad(WebView& view) = 0;
    virtual void WebViewDidFailLoad(WebView& view, const std::string& localizedDescription) = 0;
};

// The address the text stands for: an absolute http or https address with a
// host and no spaces or control characters. False (and no address) for any
// other text.
bool WebAddressFromText(const std::string& text, std::string& address);

class WebView
{
public:
    explicit WebView(WebViewFrame frame) : frame(frame) {}
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Pages cannot be shown here: reports that and the failure to the
    // delegate; false.
    bool LoadRequest(const std::string& address);
    // Kept as the page's text; nothing is drawn.
    void LoadHTMLString(const std::string& html);
    const std::string& LoadedHTML() const { return m_LoadedHTML; }

    void AddToKeyWindow() { m_InKeyWindow = true; }
    void RemoveFromSuperview() { m_InKeyWindow = false; }
    bool IsInKeyWindow() const { return m_InKeyWindow; }

    WebViewFrame frame;
    bool whiteBackground = false;
    bool scalesPageToFit = false;
    // Not owned.
    WebViewDelegate* viewDelegate = nullptr;

private:
    std::string m_LoadedHTML;
    bool m_InKeyWindow = false;
};
