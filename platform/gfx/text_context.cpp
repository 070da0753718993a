// The shared pango font map and the contexts made from it.
#include "platform/gfx/text_context.h"

#include <pango/pangocairo.h>

namespace platform::gfx {
namespace {

std::recursive_mutex& Mutex() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    // Allocated once and never deleted, so the lock stays usable while other statics are destroyed
    // at exit.
    return *m;
}

PangoFontMap* FontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

}  // namespace

// Waits for any other thread's lock; the mutex is recursive, so a thread already holding one may
// take another.
TextLock::TextLock() : lock_(Mutex()) {}

PangoContext* NewTextContext() {
    PangoContext* context = pango_font_map_create_context(FontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    // Pango keeps its own copy of the options, so they can be freed here.
    cairo_font_options_destroy(options);
    return context;
}

PangoContext* MeasureContext() {
    // The static keeps this reference for good, so callers must not unref it.
    static PangoContext* context = NewTextContext();
    return context;
}

}  // namespace platform::gfx
