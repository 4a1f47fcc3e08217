// libcurl's functions, opened on the first transfer instead of with the
// program: curl and the TLS, name and compression libraries it needs take a
// good part of the player's start-up to load and relocate, and most runs
// never load a URL. Private to this library; any thread.
#pragma once

#include <curl/curl.h>

struct CurlLibrary
{
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easyPerform)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
    CURLM* (*multiInit)();
    CURLMcode (*multiCleanup)(CURLM*);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
};

// The library, opened and globally initialised once per process; null, with
// one report naming the reason, when it cannot be opened or lacks a function.
// It stays loaded until the process ends.
const CurlLibrary* GetCurlLibrary();
