#include "platform/ui/VisualFormatParser.h"

#include <cctype>
#include <stdexcept>

#include "platform/ui/View.h"

namespace ui {

namespace {

LayoutRelation flipped(LayoutRelation r) {
    if (r == LayoutRelation::LessThanOrEqual) return LayoutRelation::GreaterThanOrEqual;
    if (r == LayoutRelation::GreaterThanOrEqual) return LayoutRelation::LessThanOrEqual;
    return r;
}

}  // namespace

std::vector<std::shared_ptr<LayoutConstraint>> VisualFormat::constraints(const std::string& format, const Views& views,
                                                                         const Metrics& metrics) {
    return VisualFormatParser(format, views, metrics).parse();
}

VisualFormatParser::VisualFormatParser(const std::string& format, const VisualFormat::Views& views,
                                       const VisualFormat::Metrics& metrics)
    : views_(views), metrics_(metrics) {
    for (char c : format) {
        if (!std::isspace(static_cast<unsigned char>(c))) text_ += c;
    }
}

void VisualFormatParser::fail(const std::string& what) const {
    throw std::invalid_argument("visual format \"" + text_ + "\" at " + std::to_string(pos_) + ": " + what);
}

bool VisualFormatParser::accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
}

void VisualFormatParser::expect(char c) {
    if (!accept(c)) fail(std::string("expected '") + c + "'");
}

std::string VisualFormatParser::identifier() {
    size_t start = pos_;
    if (!atEnd() && (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) ++pos_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++pos_;
    if (pos_ == start) fail("expected a name");
    return text_.substr(start, pos_ - start);
}

double VisualFormatParser::number() {
    size_t start = pos_;
    if (peek() == '-' || peek() == '+') ++pos_;
    while (!atEnd() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')) ++pos_;
    std::string digits = text_.substr(start, pos_ - start);
    if (digits.empty() || digits == "-" || digits == "+") fail("expected a number");
    try {
        return std::stod(digits);
    } catch (const std::exception&) {
        fail("bad number \"" + digits + "\"");
    }
}

double VisualFormatParser::constantOrMetric() {
    if (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_') {
        std::string name = identifier();
        auto it = metrics_.find(name);
        if (it == metrics_.end()) fail("unknown metric \"" + name + "\"");
        return it->second;
    }
    return number();
}

VisualFormatParser::Predicate VisualFormatParser::predicate(bool allowView) {
    Predicate p;
    if (text_.compare(pos_, 2, "==") == 0)
        pos_ += 2;
    else if (text_.compare(pos_, 2, "<=") == 0)
        p.relation = LayoutRelation::LessThanOrEqual, pos_ += 2;
    else if (text_.compare(pos_, 2, ">=") == 0)
        p.relation = LayoutRelation::GreaterThanOrEqual, pos_ += 2;
    bool named = std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_';
    if (named && allowView) {
        size_t at = pos_;
        std::string name = identifier();
        if (auto it = views_.find(name); it != views_.end()) {
            p.view = it->second;
        } else {
            pos_ = at;
            p.constant = constantOrMetric();
        }
    } else {
        p.constant = constantOrMetric();
    }
    if (accept('@')) p.priority = constantOrMetric();
    return p;
}

std::vector<VisualFormatParser::Predicate> VisualFormatParser::predicateList(bool allowView) {
    if (!accept('(')) return {predicate(false)};
    std::vector<Predicate> list{predicate(allowView)};
    while (accept(',')) list.push_back(predicate(allowView));
    expect(')');
    return list;
}

std::optional<std::vector<VisualFormatParser::Predicate>> VisualFormatParser::connection() {
    if (!accept('-')) return std::vector<Predicate>{Predicate{}};
    if (peek() == '[' || peek() == '|') return std::nullopt;
    auto list = predicateList(false);
    expect('-');
    return list;
}

std::shared_ptr<View> VisualFormatParser::viewItem() {
    expect('[');
    std::string name = identifier();
    auto it = views_.find(name);
    if (it == views_.end() || !it->second) fail("unknown view \"" + name + "\"");
    auto view = it->second;
    if (peek() == '(') {
        for (auto& p : predicateList(true)) {
            if (p.view)
                add(view.get(), length(), p.relation, p.view.get(), length(), 0, p.priority);
            else
                add(view.get(), length(), p.relation, nullptr, LayoutAttribute::NotAnAttribute, p.constant, p.priority);
        }
    }
    expect(']');
    return view;
}

View* VisualFormatParser::superviewOf(const std::shared_ptr<View>& view) const {
    if (!view->superview()) fail("'|' used for a view without a superview");
    return view->superview();
}

std::vector<std::shared_ptr<LayoutConstraint>> VisualFormatParser::parse() {
    if (text_.starts_with("H:"))
        pos_ = 2;
    else if (text_.starts_with("V:"))
        pos_ = 2, horizontal_ = false;
    bool fromSuperview = accept('|');
    std::optional<std::vector<Predicate>> space;
    if (fromSuperview) space = connection();
    std::shared_ptr<View> previous = viewItem();
    if (fromSuperview)
        pinToSuperviewStart(
            previous, space.value_or(std::vector<Predicate>{{.constant = VisualFormat::kStandardSuperviewSpace}}));
    while (!atEnd()) {
        space = connection();
        if (accept('|')) {
            pinToSuperviewEnd(
                previous, space.value_or(std::vector<Predicate>{{.constant = VisualFormat::kStandardSuperviewSpace}}));
            if (!atEnd()) fail("text after the closing '|'");
            break;
        }
        auto view = viewItem();
        pinAfter(previous, view, space.value_or(std::vector<Predicate>{{.constant = VisualFormat::kStandardSpace}}));
        previous = view;
    }
    return std::move(out_);
}

void VisualFormatParser::pinToSuperviewStart(const std::shared_ptr<View>& view, const std::vector<Predicate>& space) {
    View* super = superviewOf(view);
    for (auto& p : space) add(view.get(), start(), p.relation, super, start(), p.constant, p.priority);
}

// superview.end (rel) view.end + c, kept on the view: view.end (flipped rel) superview.end - c.
void VisualFormatParser::pinToSuperviewEnd(const std::shared_ptr<View>& view, const std::vector<Predicate>& space) {
    View* super = superviewOf(view);
    for (auto& p : space) add(view.get(), end(), flipped(p.relation), super, end(), -p.constant, p.priority);
}

void VisualFormatParser::pinAfter(const std::shared_ptr<View>& previous, const std::shared_ptr<View>& view,
                                  const std::vector<Predicate>& space) {
    for (auto& p : space) add(view.get(), start(), p.relation, previous.get(), end(), p.constant, p.priority);
}

void VisualFormatParser::add(View* first, LayoutAttribute attribute, LayoutRelation relation, View* second,
                             LayoutAttribute secondAttribute, double constant, double priority) {
    std::weak_ptr<View> weakSecond = second ? second->weak_from_this() : std::weak_ptr<View>();
    auto c = std::make_shared<LayoutConstraint>(first, attribute, relation, weakSecond, secondAttribute, 1, constant);
    c->setPriority(priority);
    out_.push_back(std::move(c));
}

}  // namespace ui
