#pragma once
#include <memory>
#include <string>

class WNCommentModel;

// What a comment cell reports to its list; every operation is optional.
class WNCommentListCellDelegate {
public:
    virtual ~WNCommentListCellDelegate() = default;
    // The id of the comment or reply to answer, and the row's top comment.
    virtual void replyComment(const std::string& commentId, const std::shared_ptr<WNCommentModel>& original) {}
    virtual void likeComment(const std::string& commentId, bool isLike) {}
    // The expand/collapse footer: whether all replies are now shown.
    virtual void updateCells(const std::string& commentId, bool showMore) {}
    virtual void commentListCellShowTip(const std::string& tip) {}
};
