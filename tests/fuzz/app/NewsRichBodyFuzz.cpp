// A news article's body is HTML from the service: any bytes must become a
// body (what can be read of it) laid out to a finite size, without crashing,
// hanging or reading out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/News/WNNewsRichTextBuilder.h"
#include "Classes/News/WNRichTextLabel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    WNNewsRichTextBuilder builder({535, 4, 490, 490, 277, 45}, ui::Font::systemFont(14), {}, {});
    auto runs = builder.build(html);
    WNRichTextLabel label;
    label.setRuns(std::move(runs), 535, ui::Font::systemFont(14), 4);
    ui::Size laidOut = label.textBoundingSize();
    if (!std::isfinite(laidOut.height) || laidOut.height < 0) std::abort();
    return 0;
}
