#pragma once
#include <functional>
#include <memory>
#include <string>

class WNMatchDetailViewController;
namespace ui {
class ProgressHud;
}

// Reads the comments pane of a match page as a user sees it, then writes a
// comment through the entry bar as the signed-in user and waits until the
// pane shows it at the top, and until its tip has settled (fully shown or
// gone). Prints each step; done hears whether the new
// comment got there (false without a signed-in user or after the time-out).
class CommentWalk {
public:
    using Done = std::function<void(bool posted)>;

    CommentWalk(std::shared_ptr<WNMatchDetailViewController> page, std::string text, double timeout);
    void start(Done done);

private:
    enum class Stage { WaitForList, WaitForComposer, WaitForPost, WaitForTip };
    void step();
    void printList(const char* what) const;
    // The "评论成功" tip over the comments pane, while it shows.
    std::shared_ptr<ui::ProgressHud> postedTip() const;
    void finish(bool posted, const std::string& where);

    std::shared_ptr<WNMatchDetailViewController> page_;
    std::string text_;
    double timeout_;
    double startedAt_ = 0;
    Stage stage_ = Stage::WaitForList;
    Done done_;
};
