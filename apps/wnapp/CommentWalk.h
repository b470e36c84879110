#pragma once
#include <functional>
#include <memory>
#include <string>

class WNMatchDetailViewController;

// Reads the comments pane of a match page as a user sees it, then writes a
// comment through the entry bar as the signed-in user and waits until the
// pane shows it at the top. Prints each step; done hears whether the new
// comment got there (false without a signed-in user or after the time-out).
class CommentWalk {
public:
    using Done = std::function<void(bool posted)>;

    CommentWalk(std::shared_ptr<WNMatchDetailViewController> page, std::string text, double timeout);
    void start(Done done);

private:
    enum class Stage { WaitForList, WaitForComposer, WaitForPost };
    void step();
    void printList(const char* what) const;
    void finish(bool posted, const std::string& where);

    std::shared_ptr<WNMatchDetailViewController> page_;
    std::string text_;
    double timeout_;
    double startedAt_ = 0;
    Stage stage_ = Stage::WaitForList;
    Done done_;
};
