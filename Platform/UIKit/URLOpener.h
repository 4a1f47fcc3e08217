// Opening a URL with the system's handler. Linux has no shared application
// to ask: the URL goes to "xdg-open" as one argument of an argument vector,
// never through a shell, when a display and the tool exist; otherwise the
// engine log says URLs cannot be opened here. A text that is no URL opens
// nothing. Tests install a recording opener. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class URLOpener
{
public:
    virtual ~URLOpener() = default;
    // Starts the program of argumentVector[0] with the vector as its
    // arguments (no shell); answers whether it started.
    virtual bool Run(const std::vector<std::string>& argumentVector) = 0;
};

// The opener OpenURL uses; null restores the system's (spawns the program
// when a display and the program exist).
void SetURLOpener(URLOpener* opener);

// An absolute URL as the system's URL parser takes it: a scheme (a letter,
// then letters, digits, '+', '-', '.') and ':', then printable ASCII
// without spaces, quotes, '<', '>', '\', '^', '`', '{', '|', '}', with '%'
// followed by two hex digits.
bool IsOpenableURL(std::string_view text);

// Hands a URL to the opener as {"xdg-open", url}. Answers whether a
// request went out (false for null or malformed text, or when this system
// cannot open URLs; both are logged).
bool OpenURL(const char* url);
