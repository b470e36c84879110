#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/VisualFormat.h"

namespace ui {

// One pass over a visual format string; see VisualFormat.
class VisualFormatParser {
public:
    VisualFormatParser(const std::string& format, const VisualFormat::Views& views,
                       const VisualFormat::Metrics& metrics);
    std::vector<std::shared_ptr<LayoutConstraint>> parse();

private:
    struct Predicate {
        LayoutRelation relation = LayoutRelation::Equal;
        double constant = 0;
        std::shared_ptr<View> view{};  // set for "(==other)"
        double priority = LayoutPriority::Required;
    };

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool accept(char c);
    void expect(char c);
    [[noreturn]] void fail(const std::string& what) const;
    std::string identifier();
    double number();
    double constantOrMetric();
    Predicate predicate(bool allowView);
    std::vector<Predicate> predicateList(bool allowView);
    // The space before the next item: explicit predicates, the standard
    // space (a bare '-', null here), or touching (a zero).
    std::optional<std::vector<Predicate>> connection();
    std::shared_ptr<View> viewItem();
    View* superviewOf(const std::shared_ptr<View>& view) const;

    void pinToSuperviewStart(const std::shared_ptr<View>& view, const std::vector<Predicate>& space);
    void pinToSuperviewEnd(const std::shared_ptr<View>& view, const std::vector<Predicate>& space);
    void pinAfter(const std::shared_ptr<View>& previous, const std::shared_ptr<View>& view,
                  const std::vector<Predicate>& space);
    void add(View* first, LayoutAttribute attribute, LayoutRelation relation, View* second,
             LayoutAttribute secondAttribute, double constant, double priority);
    LayoutAttribute start() const { return horizontal_ ? LayoutAttribute::Leading : LayoutAttribute::Top; }
    LayoutAttribute end() const { return horizontal_ ? LayoutAttribute::Trailing : LayoutAttribute::Bottom; }
    LayoutAttribute length() const { return horizontal_ ? LayoutAttribute::Width : LayoutAttribute::Height; }

    std::string text_;  // the format without spaces
    const VisualFormat::Views& views_;
    const VisualFormat::Metrics& metrics_;
    size_t pos_ = 0;
    bool horizontal_ = true;
    std::vector<std::shared_ptr<LayoutConstraint>> out_;
};

}  // namespace ui
