#pragma once

// What a comment list tells the page that embeds it; every call is optional.
class WNCommentViewDelegate {
public:
    virtual ~WNCommentViewDelegate() = default;
    // After every reload of the table, with the list's content height.
    virtual void commentViewFinishLoad(double height) {}
    // After every reload: true when the list holds at least one comment.
    // Only pages that answer it (answersHaveComment) hear it; the list then
    // leaves its own empty-list picture to them.
    virtual void commentViewFinishLoadCommentHaveComment(bool haveComment) {}
    virtual bool answersHaveComment() const { return false; }
    virtual void commentViewFailedRequestTopic() {}
    virtual void commentViewCommentCountDidChange(long count) {}
};
