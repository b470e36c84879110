#include "Classes/Live/WNLiveUpDownViewController.h"

#include "Classes/Live/WNLiveScoreView.h"
#include "Classes/Live/WNLiveUpDownView.h"
#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Model/Match.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/Log.h"
#include "platform/ui/ConstraintMaker.h"

namespace {

// The liked-match file as a dictionary; empty when missing or unreadable.
foundation::PropertyList::Dictionary readLikedMatches() {
    auto file = foundation::PlistSerialization::readFile(WNLiveUpDownViewController::likedMatchPath());
    const auto* matches = file ? file->dictionaryValue() : nullptr;
    return matches ? *matches : foundation::PropertyList::Dictionary{};
}

}  // namespace

WNLiveUpDownViewController::WNLiveUpDownViewController() = default;

WNLiveUpDownViewController::~WNLiveUpDownViewController() = default;

std::filesystem::path WNLiveUpDownViewController::likedMatchPath() {
    return foundation::Sandbox::documentsDirectory() / kLikedMatchFileName;
}

void WNLiveUpDownViewController::viewDidLoad() {
    auto supportView = ui::make<WNLiveUpDownView>();
    supportView->setDelegate(std::shared_ptr<WNLiveUpDownViewDelegate>(shared_from_this(), this));
    view()->addSubview(supportView);
    // Above the support view, so it is the one on top until a match arrives.
    auto score = ui::make<WNLiveScoreView>();
    view()->addSubview(score);
    for (const std::shared_ptr<ui::View>& child :
         {std::shared_ptr<ui::View>(supportView), std::shared_ptr<ui::View>(score)})
        child->remakeConstraints([](ui::ConstraintMaker& make) { make.edges().equalTo(0); });
    upDownView_ = supportView;
    scoreView_ = score;
}

void WNLiveUpDownViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Fresh percentages each time the page comes on screen.
    if (isComingVersusMatch()) getUpDownAPI()->start();
}

bool WNLiveUpDownViewController::isComingVersusMatch() const {
    return match_ && match_->isVs() && match_->liveStatus() == Match::kNotStarted;
}

void WNLiveUpDownViewController::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    if (!match_) return;
    loadViewIfNeeded();
    auto supportView = upDownView();
    auto score = scoreView();
    if (!supportView || !score) return;
    if (match_->liveStatus() != Match::kNotStarted && match_->isVs()) {
        view()->bringSubviewToFront(score.get());
        score->refreshMatch(match_);
        return;
    }
    view()->bringSubviewToFront(supportView.get());
    supportView->refreshMatch(match_);
    if (isComingVersusMatch()) getUpDownAPI()->start();
}

std::shared_ptr<RequestCallBackDelegate> WNLiveUpDownViewController::asRequestDelegate() {
    return std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this);
}

const std::shared_ptr<WNUpDownAPI>& WNLiveUpDownViewController::withCurrentMatch(
    const std::shared_ptr<WNUpDownAPI>& request) {
    request->matchId = match_ ? match_->matchId() : std::string();
    return request;
}

const std::shared_ptr<WNUpDownAPI>& WNLiveUpDownViewController::sendUpDownAPI() {
    if (!sendUpDownAPI_) {
        sendUpDownAPI_ = WNRequest::createRequestWithDelegate<WNUpDownAPI>(asRequestDelegate());
        sendUpDownAPI_->type = WNUpDownAPI::kTypeVote;
        sendUpDownAPI_->updown = "1";
    }
    return withCurrentMatch(sendUpDownAPI_);
}

const std::shared_ptr<WNUpDownAPI>& WNLiveUpDownViewController::getUpDownAPI() {
    if (!getUpDownAPI_) {
        getUpDownAPI_ = WNRequest::createRequestWithDelegate<WNUpDownAPI>(asRequestDelegate());
        getUpDownAPI_->type = WNUpDownAPI::kTypeRead;
    }
    return withCurrentMatch(getUpDownAPI_);
}

void WNLiveUpDownViewController::liveUpDownViewLikeAction(const std::string& teamId) {
    if (!match_) return;
    const auto& vote = sendUpDownAPI();
    vote->teamId = teamId;
    vote->start();
}

std::optional<std::string> WNLiveUpDownViewController::readLikeDateWithMatchId(const std::string& matchId) {
    auto matches = readLikedMatches();
    auto found = matches.find(matchId);
    if (found == matches.end() || !found->second.stringValue()) return std::nullopt;
    return *found->second.stringValue();
}

void WNLiveUpDownViewController::saveLikeDateTeamId(const std::string& teamId, const std::string& matchId) {
    auto matches = readLikedMatches();
    matches[matchId] = teamId;
    std::string error;
    if (!foundation::PlistSerialization::writeFile(foundation::PropertyList(std::move(matches)), likedMatchPath(),
                                                   &error))
        WN_LOG_ERROR_TEXT("LikedMatch.plist: " + error);
}

void WNLiveUpDownViewController::requestCallbackSuccess(WNRequest& request) {
    auto* support = dynamic_cast<WNUpDownAPI*>(&request);
    if (!support) return;
    if (auto answer = support->upDown())
        if (auto supportView = upDownView()) supportView->setUpDown(answer);
    // Only an accepted vote is remembered, under the match and team it was
    // sent with: the parameters of the last start, whatever the request's
    // fields say by now.
    if (support == sendUpDownAPI_.get()) {
        const auto& sent = support->requestParam();
        auto team = sent.find("teamId"), match = sent.find("matchId");
        if (team != sent.end() && match != sent.end())
            saveLikeDateTeamId(team->second.asString(), match->second.asString());
    }
}

void WNLiveUpDownViewController::requestCallbackFailure(WNRequest& request) {
    if (&request != sendUpDownAPI_.get()) return;
    if (auto supportView = upDownView()) supportView->likeSendFailed();
}
