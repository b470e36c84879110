#include "Classes/Chat/WNChatPhraseView.h"

#include "Classes/Chat/WNChatPhraseCell.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

WNChatPhraseView::WNChatPhraseView(const ui::Rect& frame)
    : ui::View(frame),
      backgroundView_(std::make_shared<ui::ImageView>()),
      tableView_(std::make_shared<ui::TableView>()) {
    if (auto image = ui::Image::named("chat_phrase_bg")) backgroundView_->setImage(image->stretchableImage(10, 10));
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->registerClass<WNChatPhraseCell>(kCellIdentifier);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(backgroundView_);
    addSubview(tableView_);
}

void WNChatPhraseView::setPhraseList(std::vector<std::string> phrases) {
    phraseList_ = std::move(phrases);
    reloadData();
}

void WNChatPhraseView::reloadData() { tableView_->reloadData(); }

int WNChatPhraseView::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(phraseList_.size()); }

std::shared_ptr<ui::TableViewCell> WNChatPhraseView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<WNChatPhraseCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->phraseLabel()->setTextColor(ui::Color::whiteColor());
    cell->setTitle(phraseList_.at(static_cast<size_t>(indexPath.row)));
    return cell;
}

void WNChatPhraseView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<WNChatPhraseCell>(tableView.cellForRowAtIndexPath(indexPath));
    if (!cell) return;
    if (auto owner = delegate.lock()) owner->phraseViewDidSelectPhrase(*this, cell->phraseLabel()->text());
}

void WNChatPhraseView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    backgroundView_->setFrame({0, 0, size.width + 1, size.height + 6});
    tableView_->setFrame({0, 0, size.width, size.height});
}
