#include "Classes/Comment/WNCommentListCell.h"

#include <cmath>

#include "Classes/Comment/WNCommentCellLook.h"
#include "Classes/Comment/WNCommentListCellDelegate.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentReplyCell.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasurer.h"

using commentmeasures::H;
using commentmeasures::W;

namespace {

constexpr double kRepliesFooterHeight = 41;
constexpr const char* kLikedColor = "#00cfd1";
constexpr const char* kCountColor = "#a2a6b2";

double replyWidth(double cellWidth) { return cellWidth - W(44) - W(12); }

double commentContentHeight(const std::string& text, double width) {
    return WNPasteLabel::suitSizeWithContent(text, width, ui::Font::systemFont(WNCommentCellLook::kContentFontSize))
        .height;
}

double repliesHeight(const WNCommentModel& model, const std::vector<std::shared_ptr<WNCommentModel>>& replies,
                     double cellWidth) {
    double height = 0;
    for (const auto& reply : replies)
        height += WNCommentReplyCell::refreshSelfHeight(*reply, model, replyWidth(cellWidth));
    return height;
}

}  // namespace

WNCommentListCell::WNCommentListCell(ui::TableViewCellStyle style, double cellWidth, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier), cellWidth_(cellWidth), textWidth_(cellWidth - W(56)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(ui::Color::clearColor());
    buildViews();
}

WNCommentListCell::~WNCommentListCell() {
    tableview_->setDataSource(nullptr);
    tableview_->setDelegate(nullptr);
}

void WNCommentListCell::buildViews() {
    avatar_ = WNCommentCellLook::avatarView(W(22));
    nickName_ = WNCommentCellLook::label(13, "#888b95");
    createTime_ = WNCommentCellLook::label(12, kCountColor);
    content_ = WNCommentCellLook::contentLabel();

    replyBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    replyBtn_->setImage(ui::Image::named("news_ic_reply_nor"));
    replyBtn_->setImage(ui::Image::named("news_ic_comment_press"), ui::ControlState::Highlighted);
    replyBtn_->addTarget(
        this, [this](ui::Control&) { replyBtnTouched(); }, ui::ControlEvent::TouchUpInside);
    replyCount_ = WNCommentCellLook::label(12, kCountColor);

    likeBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    likeBtn_->setImage(ui::Image::named("news_ic_favourite_nor"));
    likeBtn_->setImage(ui::Image::named("news_ic_favourite_press"), ui::ControlState::Highlighted);
    likeBtn_->setImage(ui::Image::named("news_ic_favourite_press"), ui::ControlState::Selected);
    likeBtn_->addTarget(
        this, [this](ui::Control&) { likeBtnTouched(); }, ui::ControlEvent::TouchUpInside);
    likeCountLabel_ = WNCommentCellLook::label(12, kCountColor);

    tableview_ = std::make_shared<ui::TableView>();
    tableview_->setScrollEnabled(false);
    tableview_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableview_->setBackgroundColor(ui::Color::hex("#f9f8f8"));
    tableview_->layer().setCornerRadius(W(4));
    tableview_->layer().setMasksToBounds(true);
    tableview_->layer().setBorderWidth(W(0.5));
    tableview_->layer().setBorderColor(ui::Color::hex("#eae9e9"));
    tableview_->setDataSource(this);
    tableview_->setDelegate(this);

    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::hex("#e7e7e7"));

    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(avatar_), std::static_pointer_cast<ui::View>(nickName_),
          std::static_pointer_cast<ui::View>(createTime_), std::static_pointer_cast<ui::View>(content_),
          std::static_pointer_cast<ui::View>(replyBtn_), std::static_pointer_cast<ui::View>(replyCount_),
          std::static_pointer_cast<ui::View>(likeBtn_), std::static_pointer_cast<ui::View>(likeCountLabel_),
          std::static_pointer_cast<ui::View>(tableview_), line_})
        contentView()->addSubview(view);
}

std::vector<std::shared_ptr<WNCommentModel>> WNCommentListCell::repliesToShow(const WNCommentModel& model) {
    if (model.isMore() && !model.isAllShow())
        return {model.replies().begin(), model.replies().begin() + WNCommentModel::kCollapsedReplies};
    return model.replies();
}

double WNCommentListCell::refreshSelfHeight(const WNCommentModel& model, double cellWidth) {
    double height = H(18) + commentmeasures::lineHeight(13) + H(12) +
                    commentContentHeight(model.comment().content, replyWidth(cellWidth)) + H(12) + H(17);
    if (!model.replies().empty()) {
        height += repliesHeight(model, repliesToShow(model), cellWidth);
        if (model.isMore()) height += H(kRepliesFooterHeight);
        height += H(21);
    }
    return height + H(21) + H(0.5);
}

double WNCommentListCell::replyCellWidth() const { return replyWidth(cellWidth_); }

void WNCommentListCell::refreshSelfContent(const std::shared_ptr<WNCommentModel>& model) {
    commentModel_ = model;
    WNCommentCellLook::loadAvatar(avatar_, model->comment().avatarImg_url);
    avatar_->setFrame({0, H(18), W(44), H(44)});

    const ui::Font timeFont = ui::Font::systemFont(12);
    const ui::Size time = ui::TextMeasurer::measure(model->comment().create_time, timeFont);
    nickName_->setText(model->comment().nickname);
    nickName_->setFrame({W(44) + W(12), W(18), cellWidth_ - time.width - W(24) - avatar_->frame().maxX(),
                         commentmeasures::lineHeight(13)});
    createTime_->setText(model->comment().create_time);
    createTime_->setFrame({cellWidth_ - time.width, nickName_->center().y - time.height / 2, time.width, time.height});

    textWidth_ = cellWidth_ - W(44) - W(12);
    content_->setText(model->comment().content);
    content_->setFrame(
        {W(56), nickName_->frame().maxY() + H(12), textWidth_, content_->suitSizeWidthWidth(textWidth_).height});

    // Room for five digits.
    const ui::Size digits = ui::TextMeasurer::measure("12345", timeFont);
    replyCount_->setText(std::to_string(model->replies().size()));
    replyCount_->setFrame({cellWidth_ - digits.width, 0, digits.width, digits.height});
    const double button = 2 * W(8) + H(17);
    replyBtn_->setFrame({replyCount_->frame().origin.x - button, 0, button, button});
    likeCountLabel_->setText(model->comment().support_count);
    likeCountLabel_->setFrame(
        {replyBtn_->frame().origin.x - (W(15) - W(8)) - digits.width, 0, digits.width, digits.height});
    likeBtn_->setSelected(model->isLike());
    likeCountLabel_->setTextColor(ui::Color::hex(likeBtn_->isSelected() ? kLikedColor : kCountColor));
    likeBtn_->setFrame(
        {likeCountLabel_->frame().origin.x - button, content_->frame().maxY() + H(15) - W(8), button, button});
    const double middle = likeBtn_->center().y;
    for (const auto& view :
         {std::static_pointer_cast<ui::View>(likeCountLabel_), std::static_pointer_cast<ui::View>(replyBtn_),
          std::static_pointer_cast<ui::View>(replyCount_)})
        view->setCenter({view->center().x, middle});

    showReply_ = repliesToShow(*model);
    placeReplies();
    auto frame = line_->frame();
    line_->setFrame({0, frame.origin.y, cellWidth_, H(0.5)});
    if (showType_ == 1) applyPaneLook();
}

void WNCommentListCell::placeReplies() {
    if (showReply_.empty()) {
        tableview_->setTableFooterView(nullptr);
        tableview_->setFrame({});
        line_->setFrame({0, replyBtn_->frame().maxY() + H(15) - W(8), cellWidth_, H(0.5)});
        tableview_->reloadData();
        return;
    }
    double height = repliesHeight(*commentModel_, showReply_, cellWidth_);
    if (commentModel_->isMore()) {
        height += H(kRepliesFooterHeight);
        tableview_->setTableFooterView(footerView());
        setFooterSelected(commentModel_->isAllShow());
    } else {
        tableview_->setTableFooterView(nullptr);
    }
    tableview_->setFrame({W(56), replyBtn_->frame().maxY() + H(15) - W(8), textWidth_, height});
    tableview_->reloadData();
    line_->setFrame({0, tableview_->frame().maxY() + H(15), cellWidth_, H(0.5)});
}

void WNCommentListCell::applyPaneLook() {
    tableview_->setBackgroundColor(ui::Color::whiteColor());
    tableview_->layer().setBorderColor(ui::Color::hex("#d2d2d2"));
    tableview_->setAlpha(0.7);
    line_->setBackgroundColor(ui::Color::rgb(210, 210, 210));
}

const std::shared_ptr<ui::View>& WNCommentListCell::footerView() {
    if (footerView_) return footerView_;
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, textWidth_, H(kRepliesFooterHeight)});
    const ui::Font font = ui::Font::systemFont(13);
    const ui::Size title = ui::TextMeasurer::measure(kExpandTitle, font);
    auto arrow = ui::Image::named("back_icon_image");
    const double arrowWidth = arrow ? arrow->size().width : 0;
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    const double width = title.width + arrowWidth + W(5);
    button->setFrame({(textWidth_ - width) / 2, (H(kRepliesFooterHeight) - title.height) / 2, width, title.height});
    button->setTitle(kExpandTitle);
    button->setTitle(kCollapseTitle, ui::ControlState::Selected);
    button->titleLabel()->setFont(font);
    button->setTitleColor(ui::Color::blackColor());
    button->setImage(arrow);
    // The arrow stands right of the title.
    button->setTitleEdgeInsets({0, -arrowWidth, 0, arrowWidth + W(5)});
    button->setImageEdgeInsets({0, title.width + W(5), 0, -title.width});
    button->addTarget(
        this, [this](ui::Control&) { changeReplyCount(); }, ui::ControlEvent::TouchUpInside);
    footerView_->addSubview(button);
    footerBtn_ = button;
    return footerView_;
}

void WNCommentListCell::setFooterSelected(bool selected) {
    auto button = footerBtn_.lock();
    if (!button) return;
    button->setSelected(selected);
    if (button->imageView()) button->imageView()->setTransform(ui::AffineTransform::makeRotation(selected ? M_PI : 0));
}

void WNCommentListCell::replyBtnTouched() {
    if (delegate_ && commentModel_) delegate_->replyComment(commentModel_->comment().comment_id, commentModel_);
}

void WNCommentListCell::likeBtnTouched() {
    // One like per comment: a second tap neither counts nor reports again.
    if (!commentModel_ || !commentModel_->addLike()) return;
    likeBtn_->setSelected(true);
    likeCountLabel_->setText(commentModel_->comment().support_count);
    likeCountLabel_->setTextColor(ui::Color::hex(kLikedColor));
    if (delegate_) delegate_->likeComment(commentModel_->comment().comment_id, likeBtn_->isSelected());
}

void WNCommentListCell::changeReplyCount() {
    auto button = footerBtn_.lock();
    if (!button || !commentModel_) return;
    setFooterSelected(!button->isSelected());
    commentModel_->setShowsAll(button->isSelected());
    if (delegate_) delegate_->updateCells(commentModel_->comment().comment_id, button->isSelected());
}

int WNCommentListCell::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(showReply_.size()); }

std::shared_ptr<ui::TableViewCell> WNCommentListCell::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<WNCommentReplyCell>(
        tableView.dequeueReusableCellWithIdentifier(WNCommentReplyCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<WNCommentReplyCell>(ui::TableViewCellStyle::Default, replyCellWidth(),
                                                    WNCommentReplyCell::kReuseIdentifier);
    cell->refreshSelfContent(showReply_.at(indexPath.row), *commentModel_);
    return cell;
}

std::optional<double> WNCommentListCell::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return WNCommentReplyCell::refreshSelfHeight(*showReply_.at(indexPath.row), *commentModel_, replyCellWidth());
}

void WNCommentListCell::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(showReply_.size()) || !delegate_) return;
    const auto& reply = showReply_[indexPath.row];
    const auto& user = UserManager::sharedInstance().userInfo();
    if (user && user->userId() && *user->userId() == reply->comment().isv_refer_id) {
        delegate_->commentListCellShowTip(kOwnReplyTip);
        return;
    }
    delegate_->replyComment(reply->comment().comment_id, commentModel_);
}
