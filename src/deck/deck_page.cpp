/*
 * Exposes the page's HTML, embedded at build time, as a view.
 */
#include "deck/deck_page.h"

#include "deck_page_html.h"

namespace skv::deck {

std::string_view deck_page_html() { return generated::kDeckPageHtml; }

}  // namespace skv::deck
