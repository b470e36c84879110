#pragma once

namespace ui {

// cairo, opened with the first drawing (CairoLibrary.cpp).
struct CairoLibrary {
    // The address of one of cairo's functions; a missing library or
    // function ends the process with the reason: nothing can be drawn.
    static void* symbol(const char* name);
};

}  // namespace ui
