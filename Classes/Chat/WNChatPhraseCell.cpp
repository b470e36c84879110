#include "Classes/Chat/WNChatPhraseCell.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Label.h"

WNChatPhraseCell::WNChatPhraseCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      phraseLabel_(std::make_shared<ui::Label>()),
      separatorView_(std::make_shared<ui::View>()) {
    phraseLabel_->setFont(ui::Font::systemFont(17));
    separatorView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#464646"));
    contentView()->addSubview(phraseLabel_);
    contentView()->addSubview(separatorView_);
}

void WNChatPhraseCell::setTitle(const std::string& title) {
    title_ = title;
    phraseLabel_->setText(title);
}

void WNChatPhraseCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    phraseLabel_->setTextColor(selected ? WNUtitiesMethod::colorWithHexColorString(kHighlightColour)
                                        : ui::Color::whiteColor());
}

void WNChatPhraseCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    phraseLabel_->setTextColor(highlighted ? WNUtitiesMethod::colorWithHexColorString(kHighlightColour)
                                           : ui::Color::whiteColor());
}

void WNChatPhraseCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Size size = contentView()->bounds().size;
    const double lineHeight = phraseLabel_->font().lineHeight();
    phraseLabel_->setFrame({16, (size.height - lineHeight) / 2, size.width - 16, lineHeight});
    separatorView_->setFrame({16, size.height - 0.5, size.width - 32, 0.5});
}
