#include "Classes/Live/WNActionCell.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kSubstitution = "换人";

double lineLength() { return ui::hScale(25); }
double lineThickness() { return ui::wScale(1); }
double tickLength() { return ui::wScale(40); }
double tickThickness() { return ui::wScale(1); }
double sideMargin() { return ui::wScale(11); }
double nameGap() { return ui::wScale(5); }
double dotDiameter() { return ui::wScale(5); }

std::shared_ptr<ui::View> plainView(const char* color) {
    auto view = ui::make<ui::View>();
    view->setBackgroundColor(hexColor(color));
    return view;
}

std::shared_ptr<ui::Label> nameLine() {
    auto label = ui::make<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(14));
    return label;
}

// The icon and the dot colour of each kind of event drawn on the line.
struct Kind {
    const char* type;
    const char* icon;
    const char* dot;
};
constexpr Kind kKinds[] = {
    {kSubstitution, "image_substitution", "74cdb7"},
    {"进球", "image_goal", "949494"},
    {"红牌", "image_red_card", "ff7575"},
    {"黄牌", "image_yellow_card", "ffd200"},
};

}  // namespace

WNActionCell::WNActionCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    nameSize_ = ui::TextMeasurer::measure("12345678901234", ui::Font::systemFont(14));
    upLine_ = plainView("#eeeeee");
    downLine_ = plainView("#eeeeee");
    separator_ = plainView("eeeeee");
    centerRound_ = ui::make<ui::View>();
    centerRound_->layer().setCornerRadius(dotDiameter() / 2);
    centerRound_->setClipsToBounds(true);
    timeLabel_ = ui::make<ui::Label>();
    timeLabel_->setFont(ui::Font::systemFont(13));
    timeLabel_->setTextColor(hexColor("b5b8c1"));
    iconView_ = ui::make<ui::ImageView>();
    nameLabel_ = nameLine();
    nameLabel_->setTextColor(hexColor("ff7575"));
    upNameLabel_ = nameLine();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             upLine_, downLine_, centerRound_, separator_, timeLabel_, iconView_, upNameLabel_, nameLabel_})
        contentView()->addSubview(view);
}

WNActionCell::~WNActionCell() = default;

void WNActionCell::refreshCellWithAction(const Action& action, bool isLeft) {
    action_ = std::make_shared<Action>(action);
    isLeft_ = isLeft;
    std::string type = action.type.value_or("");
    if (type == kSubstitution) {
        upNameLabel_->setText(action.upPlayerName.value_or(""));
        upNameLabel_->setTextColor(hexColor("74cdb7"));
        nameLabel_->setText(action.playerName.value_or(""));
    } else {
        upNameLabel_->setText(action.playerName.value_or(""));
        upNameLabel_->setTextColor(hexColor("696969"));
        nameLabel_->setText("");
    }
    showKind(type);
    timeLabel_->setText(WNUtitiesMethod::formattermmssDate(action.passedTime));
    auto alignment = isLeft ? ui::TextAlignment::Right : ui::TextAlignment::Left;
    upNameLabel_->setTextAlignment(alignment);
    nameLabel_->setTextAlignment(alignment);
    setNeedsUpdateConstraints();
}

void WNActionCell::showKind(const std::string& type) {
    for (const Kind& kind : kKinds) {
        if (type != kind.type) continue;
        iconView_->setImage(ui::Image::named(kind.icon));
        centerRound_->setBackgroundColor(hexColor(kind.dot));
        return;
    }
    // A kind the line does not draw: no icon and a plain dot, rather than
    // what a reused cell showed for an earlier event.
    iconView_->setImage(nullptr);
    centerRound_->setBackgroundColor(ui::Color::clearColor());
}

void WNActionCell::updateConstraints() {
    auto dot = centerRound_;
    dot->remakeConstraints([](ui::ConstraintMaker& make) {
        make.center().equalTo(0);
        make.size().equalTo(ui::Size{dotDiameter(), dotDiameter()});
    });
    upLine_->remakeConstraints([&dot](ui::ConstraintMaker& make) {
        make.centerX().equalTo(ui::centerXOf(dot));
        make.size().equalTo(ui::Size{lineThickness(), lineLength()});
        make.bottom().equalTo(ui::topOf(dot));
    });
    downLine_->remakeConstraints([&dot](ui::ConstraintMaker& make) {
        make.centerX().equalTo(ui::centerXOf(dot));
        make.size().equalTo(ui::Size{lineThickness(), lineLength()});
        make.top().equalTo(ui::bottomOf(dot));
    });
    placeSide();
    ui::TableViewCell::updateConstraints();
}

void WNActionCell::placeSide() {
    bool left = isLeft_;
    // The edge of a part that faces away from the dot sits gap beyond the
    // facing edge of the part nearer the dot.
    auto outward = [left](ui::ConstraintMaker& make, const std::shared_ptr<ui::View>& nearer, double gap) {
        if (left)
            make.right().equalTo(ui::leftOf(nearer)).offset(-gap);
        else
            make.left().equalTo(ui::rightOf(nearer)).offset(gap);
    };
    std::shared_ptr<ui::View> dot = centerRound_, tick = separator_, time = timeLabel_, icon = iconView_,
                              upName = upNameLabel_, name = nameLabel_;
    ui::Size nameSize = nameSize_;
    tick->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(ui::centerYOf(dot));
        outward(make, dot, 0);
        make.size().equalTo(ui::Size{tickLength(), tickThickness()});
    });
    time->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(ui::centerYOf(dot));
        outward(make, tick, sideMargin());
    });
    icon->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(ui::centerYOf(dot));
        outward(make, time, sideMargin());
    });
    name->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(ui::bottomOf(upName)).offset(nameGap());
        outward(make, icon, sideMargin());
        make.size().equalTo(nameSize);
    });
    // Both name lines share the edge next to the icon.
    upName->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.centerY().equalTo(ui::centerYOf(dot));
        if (left)
            make.right().equalTo(ui::rightOf(name));
        else
            make.left().equalTo(ui::leftOf(name));
        make.size().equalTo(nameSize);
    });
}
