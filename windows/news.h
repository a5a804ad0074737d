#pragma once
#include <cstddef>
#include <cstdint>

// The start screen's news: the page fetched off the window's thread.

// Strips a news page's markup in place: tags are dropped, a one-character
// tag (a paragraph) becomes two line feeds, the page's own line feeds
// become blanks; the text ends right after a one-character tag met when
// more than max_paragraphs were counted before it. Returns the new length.
size_t strip_news_markup(char* text, int32_t max_paragraphs);

// Reads a web page into buffer as news text: at most size - 1 bytes with
// the agent "InetURL/1.0" within news_timeout_ms; a page that does not
// arrive or answers with an error status leaves buffer untouched; a full
// HTML document ("<!DOCTYPE") leaves it zeroed. Both are false. Otherwise
// the markup is stripped (strip_news_markup). Blocking: the start screen
// runs it off the window's thread (request_news).
bool fetch_url_text(const char* url, char* buffer, size_t size, int32_t max_paragraphs);

// The news page (its host may be replaced by tests) and how long a fetch
// may take; exit never waits longer.
extern char news_page_url[256];
constexpr uint32_t news_timeout_ms = 3000;
constexpr size_t news_text_size = 16384;
constexpr int32_t news_max_paragraphs = 256;

// Starts fetching the news page on a worker thread for the start screen
// built as `generation` (a fetch still running is left to finish; its
// page is dropped). take_news hands a fetched text over on the main
// thread, once, only to the same generation.
void request_news(uint32_t generation);
// While held, a request waits (the last one made is kept) and starts when
// the hold ends: the program holds the news until its first start screen
// frame is presented, as the fetch loads the web library, whose loading
// would stall the first frame's drawing, which waits for the loader.
void hold_news(bool hold);
bool take_news(uint32_t generation, char* text, size_t size);
// At exit: waits for a running fetch (bounded by its time-out).
void shutdown_news();
