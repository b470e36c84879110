// The comment list: its views, the topic and the pages of comments.
#include "Classes/Comment/WNCommentViewController.h"

#include "Classes/Comment/WNCommentBackgroundView.h"
#include "Classes/Comment/WNCommentHeaderView.h"
#include "Classes/Comment/WNCommentListCell.h"
#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "NetworkService/API/WNCommentAPI.h"
#include "NetworkService/Helpers/WNShowableNumber.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/json/JsonModel.h"
#include "platform/ui/Color.h"
#include "platform/ui/ConstraintMaker.h"

using commentmeasures::H;

namespace {

// The list's first height: the empty-list picture, its margin and the
// header's line.
double initialListHeight() { return H(130) + H(15) + H(0.5); }

// A count that is missing or cannot be one ("-7") reads 0.
long countOf(const nlohmann::json& value) { return static_cast<long>(showableCountOf(value).value_or(0)); }

}  // namespace

WNCommentViewController::WNCommentViewController(double contentWidth, bool showHeader)
    : width_(contentWidth),
      showHeader_(showHeader),
      height_(initialListHeight()),
      headerView_(std::make_shared<WNCommentHeaderView>(showHeader, contentWidth)) {
    backgroundViewHeight_ = height_ - headerView_->frame().size.height;
}

WNCommentViewController::~WNCommentViewController() {
    if (commentView_) {
        commentView_->setDataSource(nullptr);
        commentView_->setDelegate(nullptr);
        commentView_->removeFromSuperview();
    }
    if (backgroundView_) backgroundView_->removeFromSuperview();
    headerView_->removeFromSuperview();
}

std::shared_ptr<ui::View> WNCommentViewController::topLine() const { return headerView_->topLine(); }

bool WNCommentViewController::hasTopic() const { return topicInfo_ && topicInfo_->hasTopicId(); }

const std::shared_ptr<WNRefreshTableView>& WNCommentViewController::commentView() {
    if (commentView_) return commentView_;
    commentView_ = std::make_shared<WNRefreshTableView>(ui::Rect{0, 0, width_, backgroundViewHeight_},
                                                        ui::TableViewStyle::Plain, false, refreshType_);
    commentView_->setShowsVerticalScrollIndicator(false);
    commentView_->setDataSource(this);
    commentView_->setDelegate(this);
    commentView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    commentView_->setTableHeaderView(headerView_);
    commentView_->setBackgroundColor(ui::Color::clearColor());
    if (refreshType_ == WNRefreshViewTypeFooter) commentView_->showFooter();
    return commentView_;
}

const std::shared_ptr<WNCommentBackgroundView>& WNCommentViewController::backgroundView() {
    if (!backgroundView_) {
        backgroundView_ = std::make_shared<WNCommentBackgroundView>();
        backgroundView_->setFrame({0, headerView_->frame().size.height, width_, backgroundViewHeight_});
    }
    return backgroundView_;
}

void WNCommentViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    WNAnalyticsService::appReadComments(sourceId_);
    view()->addSubview(commentView());
    view()->addSubview(backgroundView());
    backgroundView_->setHidden(!showHeader_);
    commentView_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(view()); });
    loadTopic(nullptr, true, nullptr);
}

// ---- the topic and the pages

void WNCommentViewController::loadTopic(Model model, bool withComments, Block completion) {
    if (sourceId_.empty()) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const uint64_t generation = generation_;
    WNCommentAPI::loadTopic(
        "", sourceTitle_, sourceId_, "0", "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        [weak, this, generation, model, withComments, completion](int status, const std::string& reply) {
            if (!weak.lock() || generation != generation_) return;
            auto topic = status == 0
                             ? WNCommentTopic::commentTopicWithDict(nlohmann::json::parse(reply, nullptr, false))
                             : nullptr;
            // No topic id is no topic: nothing may go to a topic "(null)".
            if (!topic || !topic->hasTopicId()) {
                if (auto delegate = delegate_.lock()) delegate->commentViewFailedRequestTopic();
                return;
            }
            topic->sourceId = sourceId_;
            topic->sourceTitle = sourceTitle_;
            setTopicInfo(topic);
            if (withComments)
                loadFirstPage(model, completion);
            else if (completion)
                completion();
        });
}

void WNCommentViewController::setTopicInfo(std::shared_ptr<WNCommentTopic> topic) {
    topicInfo_ = std::move(topic);
    writeCount();
}

void WNCommentViewController::writeCount() {
    headerView_->setCommentCount(commentCount_);
    if (auto delegate = delegate_.lock()) delegate->commentViewCommentCountDidChange(commentCount_);
}

void WNCommentViewController::loadFirstPage(Model model, Block completion) {
    if (!hasTopic()) return;
    pageIndex_ = 1;
    if (isRequesting_) return;
    isRequesting_ = true;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const uint64_t generation = generation_;
    WNCommentAPI::getTopicComments(topicInfo_->topicId, kPageSize, "1", kOrderBy, kStyle, std::nullopt, kSubSize,
                                   [weak, this, generation, model, completion](int, const std::string& reply) {
                                       if (!weak.lock() || generation != generation_) return;
                                       acceptFirstPage(reply, model, completion);
                                   });
}

std::vector<WNCommentViewController::Model> WNCommentViewController::modelsOf(const std::string& reply, bool& isArray,
                                                                              size_t& count, long* total) const {
    auto json = nlohmann::json::parse(reply, nullptr, false);
    std::vector<Model> models;
    isArray = false;
    count = 0;
    if (!json.is_object()) {
        if (total) *total = 0;
        return models;
    }
    if (total) *total = json.contains("cmt_sum") ? countOf(json["cmt_sum"]) : 0;
    auto comments = json.find("comments");
    if (comments == json.end() || !comments->is_array()) return models;
    isArray = true;
    count = comments->size();
    for (const auto& item : *comments) models.push_back(WNCommentModel::commentModelWithDictionary(item));
    return models;
}

void WNCommentViewController::acceptFirstPage(const std::string& reply, Model model, Block completion) {
    isRequesting_ = false;
    // A page without any reply text changes nothing.
    if (reply.empty()) return;
    bool isArray = false;
    size_t count = 0;
    auto models = modelsOf(reply, isArray, count, &commentCount_);
    for (auto& item : models) {
        auto remembered = dataDict_.find(item->comment().comment_id);
        item->setShowsAll(remembered != dataDict_.end() && remembered->second);
        if (likes_.count(likeKey(item->comment().comment_id)) != 0) item->markLiked();
    }
    shouldLoadMore_ = isArray && count >= kFullPage;
    if (!showHeader_ && refreshType_ == WNRefreshViewTypeBoth) {
        if (shouldLoadMore_)
            commentView()->showFooter();
        else
            commentView()->hiddenFooter();
    }
    commentList_ = std::move(models);
    if (model) {
        bool listed = false;
        for (const auto& item : commentList_)
            listed = listed || item->comment().comment_id == model->comment().comment_id;
        // The service may not list a fresh comment yet: it stays on top, counted.
        if (!listed) {
            commentList_.insert(commentList_.begin(), model);
            ++commentCount_;
        }
    }
    reloadTable();
    if (completion) completion();
}

void WNCommentViewController::loadNextPage(Model model, Block completion) {
    if (!hasTopic() || isRequesting_) return;
    isRequesting_ = true;
    ++pageIndex_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const uint64_t generation = generation_;
    WNCommentAPI::getTopicComments(topicInfo_->topicId, kPageSize, std::to_string(pageIndex_), kOrderBy, kStyle,
                                   std::nullopt, kSubSize,
                                   [weak, this, generation, completion](int, const std::string& reply) {
                                       if (!weak.lock() || generation != generation_) return;
                                       acceptNextPage(reply, completion);
                                   });
}

void WNCommentViewController::acceptNextPage(const std::string& reply, Block completion) {
    isRequesting_ = false;
    bool isArray = false;
    size_t count = 0;
    auto models = reply.empty() ? std::vector<Model>{} : modelsOf(reply, isArray, count, nullptr);
    if (isArray && count < kFullPage)
        shouldLoadMore_ = false;
    else
        shouldLoadMore_ = true;
    auto list = commentList_;
    list.insert(list.end(), models.begin(), models.end());
    commentList_ = std::move(list);
    reloadTable();
    if (completion) completion();
}

void WNCommentViewController::reloadTable() {
    commentView()->reloadData();
    const double header = headerView_->frame().size.height;
    const bool haveComments = !commentList_.empty();
    if (haveComments) {
        double rows = 0;
        for (const auto& item : commentList_) rows += WNCommentListCell::refreshSelfHeight(*item, width_);
        height_ = rows + header;
        backgroundView()->removeFromSuperview();
    } else {
        height_ = header + backgroundViewHeight_;
    }
    auto delegate = delegate_.lock();
    if (delegate) delegate->commentViewFinishLoad(height_);
    if (delegate && delegate->answersHaveComment())
        delegate->commentViewFinishLoadCommentHaveComment(haveComments);
    else
        backgroundView()->setHidden(haveComments);
    writeCount();
}

void WNCommentViewController::refreshComment() {
    ++generation_;
    // A page asked for the old subject will not answer here any more.
    isRequesting_ = false;
    backgroundView()->setHidden(!showHeader_);
    if (isViewLoaded() && !backgroundView_->superview()) view()->addSubview(backgroundView_);
    commentList_.clear();
    dataDict_.clear();
    commentCount_ = 0;
    topicInfo_ = nullptr;
    writeCount();
    height_ = initialListHeight();
    commentView()->reloadData();
    loadTopic(nullptr, true, nullptr);
}

void WNCommentViewController::endRefreshAndHideSpentFooter(bool header) {
    if (header)
        commentView()->endHeadRefresh();
    else
        commentView()->endFootRefresh();
    if (!shouldLoadMore_) commentView()->hiddenFooter();
}

void WNCommentViewController::startHeadRefreshToDo(ui::ScrollView&) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    Block done = [weak, this] {
        if (weak.lock()) endRefreshAndHideSpentFooter(true);
    };
    if (hasTopic())
        loadFirstPage(nullptr, done);
    else
        loadTopic(nullptr, true, done);
}

void WNCommentViewController::startFootRefreshToDo(ui::ScrollView&) {
    if (refreshType_ == WNRefreshViewTypeFooter) return startFootRefreshToDoWithBlock(nullptr);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    Block done = [weak, this] {
        if (weak.lock()) endRefreshAndHideSpentFooter(false);
    };
    if (hasTopic())
        loadNextPage(nullptr, done);
    else
        loadTopic(nullptr, true, done);
}

void WNCommentViewController::startFootRefreshToDoWithBlock(std::function<void()> done) {
    commentView()->endFootRefresh();
    if (!hasTopic()) return loadTopic(nullptr, true, std::move(done));
    if (commentList_.size() >= kFullPage) {
        if (shouldLoadMore_) return loadNextPage(nullptr, std::move(done));
        if (done) done();
        return;
    }
    loadFirstPage(nullptr, std::move(done));
}

void WNCommentViewController::loadMoreBelow(const std::shared_ptr<WNCommentViewController>& list,
                                            const std::shared_ptr<WNRefreshScrollView>& scroll) {
    std::weak_ptr<WNRefreshScrollView> weak = scroll;
    auto done = [weak] {
        auto shown = weak.lock();
        if (!shown) return;
        shown->endFootRefresh();
        ui::View::animate(kFooterInsetResetDuration, [shown] { shown->setContentInset({}); });
    };
    if (list)
        list->startFootRefreshToDoWithBlock(done);
    else
        done();
}

// ---- the table

int WNCommentViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(commentList_.size());
}

std::shared_ptr<ui::TableViewCell> WNCommentViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<WNCommentListCell>(
        tableView.dequeueReusableCellWithIdentifier(WNCommentListCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<WNCommentListCell>(ui::TableViewCellStyle::Default, width_,
                                                   WNCommentListCell::kReuseIdentifier);
        cell->setShowType(showType_);
        cell->setDelegate(this);
    }
    cell->refreshSelfContent(commentList_.at(indexPath.row));
    return cell;
}

std::optional<double> WNCommentViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return WNCommentListCell::refreshSelfHeight(*commentList_.at(indexPath.row), width_);
}
