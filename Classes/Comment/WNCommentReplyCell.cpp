#include "Classes/Comment/WNCommentReplyCell.h"

#include "Classes/Comment/WNCommentCellLook.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

using commentmeasures::H;
using commentmeasures::W;

namespace {

double replyContentWidth(double cellWidth) { return cellWidth - 3 * W(12) - W(30); }

// "A回复B" when the reply answers another loaded reply of the thread.
std::optional<std::string> answeredName(const WNCommentModel& reply, const WNCommentModel& top) {
    if (reply.comment().reply_id == top.comment().comment_id) return std::nullopt;
    for (const auto& other : top.replies())
        if (other->comment().comment_id == reply.comment().reply_id) return other->comment().nickname;
    return std::nullopt;
}

}  // namespace

WNCommentReplyCell::WNCommentReplyCell(ui::TableViewCellStyle style, double cellWidth,
                                       const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier), avatarWidth_(H(30)), cellWidth_(cellWidth) {
    setBackgroundColor(ui::Color::clearColor());
    avatar_ = WNCommentCellLook::avatarView(avatarWidth_ / 2);
    nickName_ = WNCommentCellLook::label(13, "#888b95");
    createTime_ = WNCommentCellLook::label(12, "#a2a6b2");
    content_ = WNCommentCellLook::contentLabel();
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::hex("#e0e0e0"));
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(avatar_), std::static_pointer_cast<ui::View>(nickName_),
          std::static_pointer_cast<ui::View>(createTime_), std::static_pointer_cast<ui::View>(content_), line_})
        contentView()->addSubview(view);
}

double WNCommentReplyCell::refreshSelfHeight(const WNCommentModel& reply, const WNCommentModel&, double cellWidth) {
    const double text = WNPasteLabel::suitSizeWithContent(reply.comment().content, replyContentWidth(cellWidth),
                                                          ui::Font::systemFont(WNCommentCellLook::kContentFontSize))
                            .height;
    return H(12) + commentmeasures::lineHeight(13) + H(12) + text + H(20) + H(0.5);
}

void WNCommentReplyCell::refreshSelfContent(const std::shared_ptr<WNCommentModel>& reply,
                                            const WNCommentModel& topComment) {
    commentModel_ = reply;
    WNCommentCellLook::loadAvatar(avatar_, reply->comment().avatarImg_url);
    avatar_->setFrame({W(12), H(12), avatarWidth_, avatarWidth_});

    if (auto target = answeredName(*reply, topComment)) {
        const std::string joined = reply->comment().nickname + "回复" + *target;
        ui::TextAttributes names, link;
        names.color = ui::Color::hex("#888b95");
        link.color = ui::Color::hex("#333333");
        ui::AttributedString text(joined, names);
        text.addAttributes(link, ui::utf8::characterCount(reply->comment().nickname), 2);
        nickName_->setAttributedText(text);
    } else {
        nickName_->setAttributedText(std::nullopt);
        nickName_->setText(reply->comment().nickname);
    }

    const ui::Size time = ui::TextMeasurer::measure(reply->comment().create_time, ui::Font::systemFont(12));
    const double avatarRight = avatar_->frame().maxX();
    nickName_->setFrame({avatarRight + W(12), H(12), cellWidth_ - 3 * W(12) - time.width - avatarRight,
                         commentmeasures::lineHeight(13)});
    createTime_->setText(reply->comment().create_time);
    createTime_->setFrame(
        {cellWidth_ - W(12) - time.width, nickName_->center().y - time.height / 2, time.width, time.height});

    content_->setText(reply->comment().content);
    const double width = replyContentWidth(cellWidth_);
    content_->setFrame({nickName_->frame().origin.x, nickName_->frame().maxY() + H(12), width,
                        content_->suitSizeWidthWidth(width).height});
    line_->setFrame({W(12), content_->frame().maxY() + H(20), cellWidth_ - W(24), H(0.5)});
}
