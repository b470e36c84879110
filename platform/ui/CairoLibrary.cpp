// cairo, loaded when the first picture is drawn. cairo brings fontconfig,
// freetype, pixman and the X client libraries; a start that only lays out
// its first screen never maps or relocates them. The platform library does
// not link cairo: the functions it calls are defined here and each looks up
// its namesake in cairo once, on its first call.
#include "platform/ui/CairoLibrary.h"

#include <cairo.h>

#include "platform/foundation/LazyLibrary.h"

namespace ui {

void* CairoLibrary::symbol(const char* name) {
    // Never destroyed: a drawing thread may still use it at exit.
    static auto& cairo = *new foundation::LazyLibrary({"libcairo.so.2"}, "cannot draw");
    return cairo.require(name);
}

}  // namespace ui

// Each call goes to the function of the same name in cairo, found once.
#define WN_CAIRO_CALL(name, ...)                                                                 \
    static const auto real = reinterpret_cast<decltype(&name)>(ui::CairoLibrary::symbol(#name)); \
    return real(__VA_ARGS__)

extern "C" {

cairo_t* cairo_create(cairo_surface_t* target) { WN_CAIRO_CALL(cairo_create, target); }
void cairo_destroy(cairo_t* cr) { WN_CAIRO_CALL(cairo_destroy, cr); }
void cairo_save(cairo_t* cr) { WN_CAIRO_CALL(cairo_save, cr); }
void cairo_restore(cairo_t* cr) { WN_CAIRO_CALL(cairo_restore, cr); }
void cairo_push_group(cairo_t* cr) { WN_CAIRO_CALL(cairo_push_group, cr); }
cairo_pattern_t* cairo_pop_group(cairo_t* cr) { WN_CAIRO_CALL(cairo_pop_group, cr); }
void cairo_pop_group_to_source(cairo_t* cr) { WN_CAIRO_CALL(cairo_pop_group_to_source, cr); }
cairo_pattern_t* cairo_get_source(cairo_t* cr) { WN_CAIRO_CALL(cairo_get_source, cr); }

void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
    WN_CAIRO_CALL(cairo_set_source_rgba, cr, red, green, blue, alpha);
}
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    WN_CAIRO_CALL(cairo_set_source_surface, cr, surface, x, y);
}
void cairo_set_line_width(cairo_t* cr, double width) { WN_CAIRO_CALL(cairo_set_line_width, cr, width); }
void cairo_set_line_join(cairo_t* cr, cairo_line_join_t join) { WN_CAIRO_CALL(cairo_set_line_join, cr, join); }

void cairo_translate(cairo_t* cr, double tx, double ty) { WN_CAIRO_CALL(cairo_translate, cr, tx, ty); }
void cairo_scale(cairo_t* cr, double sx, double sy) { WN_CAIRO_CALL(cairo_scale, cr, sx, sy); }
void cairo_transform(cairo_t* cr, const cairo_matrix_t* matrix) { WN_CAIRO_CALL(cairo_transform, cr, matrix); }
void cairo_get_matrix(cairo_t* cr, cairo_matrix_t* matrix) { WN_CAIRO_CALL(cairo_get_matrix, cr, matrix); }
void cairo_identity_matrix(cairo_t* cr) { WN_CAIRO_CALL(cairo_identity_matrix, cr); }
void cairo_matrix_init(cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0, double y0) {
    WN_CAIRO_CALL(cairo_matrix_init, matrix, xx, yx, xy, yy, x0, y0);
}

void cairo_new_path(cairo_t* cr) { WN_CAIRO_CALL(cairo_new_path, cr); }
void cairo_move_to(cairo_t* cr, double x, double y) { WN_CAIRO_CALL(cairo_move_to, cr, x, y); }
void cairo_line_to(cairo_t* cr, double x, double y) { WN_CAIRO_CALL(cairo_line_to, cr, x, y); }
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) {
    WN_CAIRO_CALL(cairo_arc, cr, xc, yc, radius, angle1, angle2);
}
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
    WN_CAIRO_CALL(cairo_rectangle, cr, x, y, width, height);
}
void cairo_close_path(cairo_t* cr) { WN_CAIRO_CALL(cairo_close_path, cr); }
void cairo_text_path(cairo_t* cr, const char* utf8) { WN_CAIRO_CALL(cairo_text_path, cr, utf8); }

void cairo_paint(cairo_t* cr) { WN_CAIRO_CALL(cairo_paint, cr); }
void cairo_paint_with_alpha(cairo_t* cr, double alpha) { WN_CAIRO_CALL(cairo_paint_with_alpha, cr, alpha); }
void cairo_mask(cairo_t* cr, cairo_pattern_t* pattern) { WN_CAIRO_CALL(cairo_mask, cr, pattern); }
void cairo_stroke(cairo_t* cr) { WN_CAIRO_CALL(cairo_stroke, cr); }
void cairo_fill(cairo_t* cr) { WN_CAIRO_CALL(cairo_fill, cr); }
void cairo_clip(cairo_t* cr) { WN_CAIRO_CALL(cairo_clip, cr); }

void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight) {
    WN_CAIRO_CALL(cairo_select_font_face, cr, family, slant, weight);
}
void cairo_set_font_size(cairo_t* cr, double size) { WN_CAIRO_CALL(cairo_set_font_size, cr, size); }
void cairo_show_text(cairo_t* cr, const char* utf8) { WN_CAIRO_CALL(cairo_show_text, cr, utf8); }
void cairo_font_extents(cairo_t* cr, cairo_font_extents_t* extents) { WN_CAIRO_CALL(cairo_font_extents, cr, extents); }
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
    WN_CAIRO_CALL(cairo_text_extents, cr, utf8, extents);
}

void cairo_pattern_destroy(cairo_pattern_t* pattern) { WN_CAIRO_CALL(cairo_pattern_destroy, pattern); }
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
    WN_CAIRO_CALL(cairo_pattern_set_extend, pattern, extend);
}
void cairo_pattern_set_filter(cairo_pattern_t* pattern, cairo_filter_t filter) {
    WN_CAIRO_CALL(cairo_pattern_set_filter, pattern, filter);
}

cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    WN_CAIRO_CALL(cairo_image_surface_create, format, width, height);
}
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
    WN_CAIRO_CALL(cairo_image_surface_get_data, surface);
}
int cairo_image_surface_get_width(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_image_surface_get_width, surface); }
int cairo_image_surface_get_height(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_image_surface_get_height, surface); }
int cairo_image_surface_get_stride(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_image_surface_get_stride, surface); }
cairo_surface_t* cairo_surface_create_for_rectangle(cairo_surface_t* target, double x, double y, double width,
                                                    double height) {
    WN_CAIRO_CALL(cairo_surface_create_for_rectangle, target, x, y, width, height);
}
void cairo_surface_destroy(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_surface_destroy, surface); }
void cairo_surface_flush(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_surface_flush, surface); }
void cairo_surface_mark_dirty(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_surface_mark_dirty, surface); }
cairo_status_t cairo_surface_status(cairo_surface_t* surface) { WN_CAIRO_CALL(cairo_surface_status, surface); }

}  // extern "C"

#undef WN_CAIRO_CALL
