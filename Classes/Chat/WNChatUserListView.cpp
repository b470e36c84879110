#include "Classes/Chat/WNChatUserListView.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Chat/WNChatExpandButton.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatScoreView.h"
#include "Classes/Chat/WNChatUserCell.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
const char* const kInvalidateSelector = "invalidateTimer";
constexpr size_t kFoldedCap = 10;
constexpr size_t kOrderDetailCap = 12;
constexpr unsigned kBottomCorners = 0b1100;  // bottom-left and bottom-right
}  // namespace

WNChatUserFooter::WNChatUserFooter()
    : foldBackButton_(std::make_shared<ui::Button>()),
      titleLabel_(std::make_shared<ui::Label>()),
      separatorView_(std::make_shared<ui::View>()) {
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#888888"));
    titleLabel_->setFont(ui::Font::systemFont(14));
    titleLabel_->setText("0人参与");
    foldBackButton_->setImage(ui::Image::named("chat_expand_arrow_up"));
    foldBackButton_->setBackgroundColor(ui::Color::whiteColor());
    separatorView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e5e5e5"));
    addSubview(titleLabel_);
    addSubview(foldBackButton_);
    addSubview(separatorView_);
}

void WNChatUserFooter::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
}

void WNChatUserFooter::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    const double line = titleLabel_->font().lineHeight();
    titleLabel_->setFrame({0, (size.height - line) / 2, size.width, line});
    foldBackButton_->setFrame({size.width - W(61), 0, W(61), size.height});
    separatorView_->setFrame({0, 0, size.width, H(0.5)});
}

WNChatUserListView::WNChatUserListView(const ui::Rect& frame)
    : ui::View(frame),
      expandButton_(std::make_shared<WNChatExpandButton>()),
      footerView_(std::make_shared<WNChatUserFooter>()),
      backgroundView_(std::make_shared<ui::View>()),
      separatorView_(std::make_shared<ui::View>()) {
    backgroundView_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.8));
    backgroundView_->setAlpha(0);
    backgroundView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { foldBackUserList(); }));
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {W(32), H(32)};
    layout->minimumInteritemSpacing = W(23);
    layout->sectionInset = {H(6), W(10), H(6), W(10)};
    collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
    collectionView_->registerClass<WNChatUserCell>(kCellIdentifier);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setClipsToBounds(true);
    collectionView_->layer().setBorderColor(WNUtitiesMethod::colorWithHexColorString("#e7e7e7"));
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    expandButton_->setImage(ui::Image::named("chat_expand_arrow"));
    expandButton_->setTitleColor(ui::Color::lightGrayColor());
    expandButton_->setTitle("0人参与");
    expandButton_->addTarget(
        this, [this](ui::Control&) { expandAllUsers(); }, ui::ControlEvent::TouchUpInside);
    footerView_->setBackgroundColor(ui::Color::whiteColor());
    footerView_->layer().setBorderColor(WNUtitiesMethod::colorWithHexColorString("#e7e7e7"));
    footerView_->layer().setBorderWidth(W(0.5));
    footerView_->setHidden(true);
    footerView_->foldBackButton()->addTarget(
        this, [this](ui::Control&) { foldBackUserList(); }, ui::ControlEvent::TouchUpInside);
    separatorView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e7e7e7"));
    for (const std::shared_ptr<ui::View>& view : {backgroundView_, std::static_pointer_cast<ui::View>(collectionView_),
                                                  std::static_pointer_cast<ui::View>(expandButton_),
                                                  std::static_pointer_cast<ui::View>(footerView_), separatorView_})
        addSubview(view);
    setClipsToBounds(true);
}

WNChatUserListView::~WNChatUserListView() {
    invalidateTimer();
    foundation::RunLoop::main().cancelAll(this);
}

std::string WNChatUserListView::countText(int64_t count) {
    char text[64];
    const double value = static_cast<double>(count);
    if (value > 10000)
        std::snprintf(text, sizeof text, "%.1f万人参与", value / 10000);
    else
        std::snprintf(text, sizeof text, "%.f人参与", value);
    return text;
}

void WNChatUserListView::updateUserList(std::vector<std::shared_ptr<UserInfo>> users, int64_t count, bool immediately) {
    userList_ = std::move(users);
    userCount_ = static_cast<int64_t>(std::max<uint64_t>(static_cast<uint64_t>(count), userList_.size()));
    if (immediately) {
        refreshUserInfo();
        return;
    }
    startRefreshTimer();
    delayInvalidate();
}

void WNChatUserListView::clearUserList() {
    userList_.clear();
    userCount_ = 0;
    refreshUserInfo();
}

void WNChatUserListView::refreshUserInfo() {
    if (isExpanded_ || isFullScreen) return;
    const std::string text = countText(userCount_);
    expandButton_->setTitle(text);
    footerView_->setTitle(text);
    collectionView_->reloadData();
}

void WNChatUserListView::startRefreshTimer() {
    if (refreshTimer_) return;
    std::weak_ptr<WNChatUserListView> weak = std::static_pointer_cast<WNChatUserListView>(shared_from_this());
    refreshTimer_ = foundation::RunLoop::main().every(kRefreshInterval, [weak] {
        if (auto strip = weak.lock()) strip->refreshUserInfo();
    });
}

void WNChatUserListView::delayInvalidate() {
    auto& loop = foundation::RunLoop::main();
    loop.cancel({this, kInvalidateSelector, std::nullopt});
    loop.performAfter({this, kInvalidateSelector, std::nullopt}, kRefreshLinger, [this] { invalidateTimer(); });
}

void WNChatUserListView::invalidateTimer() {
    if (refreshTimer_) foundation::RunLoop::main().cancel(refreshTimer_);
    refreshTimer_ = 0;
}

void WNChatUserListView::postSeparatorHidden(bool hidden) {
    foundation::NotificationCenter::defaultCenter().post(WNChatScoreView::kSeparateViewIFNeedHidden, nullptr,
                                                         {{"hidden", hidden}});
}

void WNChatUserListView::expandAllUsers() {
    postSeparatorHidden(true);
    isExpanded_ = true;
    setClipsToBounds(false);
    footerView_->setHidden(false);
    separatorView_->setHidden(true);
    collectionView_->layer().setBorderWidth(W(0.5));
    setNeedsLayout();
    ui::View::animateWithSpring(0.5, 0, 1.0, 5.0, 0, [this] {
        footerView_->setAlpha(1);
        backgroundView_->setAlpha(1);
        separatorView_->setAlpha(0);
        expandButton_->setAlpha(0);
        layoutIfNeeded();
        collectionView_->reloadData();
    });
}

void WNChatUserListView::foldBackUserList() {
    postSeparatorHidden(false);
    isExpanded_ = false;
    expandButton_->setHidden(false);
    separatorView_->setHidden(false);
    collectionView_->layer().setBorderWidth(0);
    setNeedsLayout();
    std::weak_ptr<WNChatUserListView> weak = std::static_pointer_cast<WNChatUserListView>(shared_from_this());
    ui::View::animateWithSpring(
        0.5, 0, 1.0, 5.0, ui::AnimationOption::CurveEaseIn,
        [this] {
            footerView_->setAlpha(0);
            separatorView_->setAlpha(1);
            expandButton_->setAlpha(1);
            backgroundView_->setAlpha(0);
            layoutIfNeeded();
        },
        [weak](bool) {
            auto strip = weak.lock();
            if (!strip) return;
            strip->setClipsToBounds(true);
            if (auto* parent = strip->superview()) parent->sendSubviewToBack(strip.get());
            strip->collectionView_->reloadData();
            if (strip->foldBackBlock) strip->foldBackBlock();
        });
}

int WNChatUserListView::numberOfItemsInSection(ui::CollectionView&, int) {
    const size_t cap = isOrderDetailPage ? kOrderDetailCap : kFoldedCap;
    return static_cast<int>(isExpanded_ ? userList_.size() : std::min(userList_.size(), cap));
}

std::shared_ptr<ui::CollectionViewCell> WNChatUserListView::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                   const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<WNChatUserCell>(
        view.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    cell->setMatch(match);
    cell->setUserInfo(userList_.at(static_cast<size_t>(indexPath.item())));
    cell->setIsExpanded(isExpanded_);
    return cell;
}

std::optional<ui::Size> WNChatUserListView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                   const ui::IndexPath&) {
    return ui::Size{W(32), isExpanded_ ? 46.0 : 32.0};
}

void WNChatUserListView::didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) {
    const size_t item = static_cast<size_t>(indexPath.item());
    if (item >= userList_.size()) return;
    if (auto owner = delegate.lock()) owner->userListViewDidSelectUser(*this, userList_[item]);
}

// The grid, its footer and the backdrop reach beyond the strip, down to the
// container the strip unfolds over.
void WNChatUserListView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    double bottom = size.height;
    double containerBottom = size.height;
    if (auto container = containerView.lock()) {
        const ui::Rect area = container->convertRectTo(container->bounds(), this);
        containerBottom = area.maxY();
        backgroundView_->setFrame({area.origin.x, 0, area.size.width, std::max(0.0, area.maxY())});
        if (isExpanded_) bottom = containerBottom - H(115);
    }
    collectionView_->setFrame({0, 0, size.width, std::max(0.0, bottom)});
    expandButton_->setFrame({size.width - W(61), 0, W(61), size.height});
    footerView_->setFrame({0, collectionView_->frame().maxY(), size.width, H(49)});
    // The footer's lower corners are rounded, its upper ones meet the grid.
    auto mask = std::make_shared<ui::Layer>();
    mask->setFrame(footerView_->bounds());
    mask->setCornerRadius(4);
    mask->setMaskedCorners(kBottomCorners);
    footerView_->layer().setMask(mask);
    const double inset = isOrderDetailPage ? W(10) : 0;
    separatorView_->setFrame({inset, collectionView_->frame().maxY() - H(0.5), size.width - 2 * inset, H(0.5)});
}
