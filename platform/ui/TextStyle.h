#pragma once

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

// How text that does not fit is cut: wrapping modes break lines; the
// truncating ones put "…" where text was left out of the last line.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

}  // namespace ui
