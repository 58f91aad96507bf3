#pragma once
// The deck display's page: one HTML document with its style and script inline, built into the
// program (from deck_page.html) so that nothing is read from disk or fetched from elsewhere.

#include <string_view>

namespace skv::deck {

std::string_view deck_page_html();

}  // namespace skv::deck
