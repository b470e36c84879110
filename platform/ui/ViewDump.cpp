#include "platform/ui/ViewDump.h"

#include <vector>

#include "platform/ui/DumpText.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

std::string ViewDump::dump(View& root, const Options& options) {
    if (options.layoutFirst) {
        root.layoutIfNeeded();
        root.displayIfNeeded();
    }
    std::string out;
    write(root, 0, options, out);
    return out;
}

void ViewDump::write(const View& view, int depth, const Options& options, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += view.className();
    out += ' ';
    out += dumpRect(view.frame());
    std::vector<std::string> words;
    // A page's root view names its page, so a dump shows which page is where.
    if (const ViewController* controller = view.viewController())
        words.push_back("controller=" + dumpClassName(typeid(*controller)));
    view.describe(words);
    for (auto& word : words) {
        out += ' ';
        out += word;
    }
    out += '\n';
    if (view.isHidden() && !options.includeHidden) return;
    for (auto& subview : view.subviews()) {
        if (view.dumpsSubview(*subview)) write(*subview, depth + 1, options, out);
    }
}

}  // namespace ui
