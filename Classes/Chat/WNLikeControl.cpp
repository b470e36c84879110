#include "Classes/Chat/WNLikeControl.h"

#include "Classes/Chat/PXBubbleItem.h"
#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Chat/WNChatSide.h"
#include "Classes/Chat/WNLikeItem.h"
#include "Classes/Helpers/Views/ImageLoader.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
const char* const kFadeSelector = "alphaAnimation";
const char* const kGuideSelector = "foldBackAnimation";
constexpr double kSide = WNLikeItem::kSide;
constexpr double kGap = 27;
const ui::EdgeInsets kLogoInsets{10, 10, 10, 10};

// Loads a team's logo into the button's normal picture, without placeholder.
void loadLogo(const std::shared_ptr<ui::Button>& button, const std::shared_ptr<Team>& team) {
    if (!team || team->teamlogo().empty()) return;
    std::weak_ptr<ui::Button> weak = button;
    ImageLoader::shared().loadImage(team->teamlogo(), 0,
                                    [weak](const std::shared_ptr<ui::Image>& image, const std::string&,
                                           ImageLoader::CacheType, const std::string&) {
                                        if (auto target = weak.lock(); target && image) target->setImage(image);
                                    });
}
}  // namespace

WNLikeControl::WNLikeControl() : backgroundView_(std::make_shared<ui::View>()) {
    backgroundView_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.8));
    backgroundView_->setAlpha(0);
    backgroundView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { handleTapAction(); }));
    addSubview(backgroundView_);
    likeItem_ = likeItemWithAction([this] { clickAction(); });
    likeItem_->bubbleItem()->setImage(ui::Image::named("chat_like"));
    likeItem_->bubbleItem()->setImageEdgeInsets({});
    leftItem_ = likeItemWithAction([this] { switchTeam(true); });
    rightItem_ = likeItemWithAction([this] { switchTeam(false); });
    for (const auto& item : {leftItem_, rightItem_}) {
        item->bubbleItem()->setImage(ui::Image::named("team_default"));
        item->setHidden(true);
    }
    switchView_ = std::make_shared<ui::ImageView>(ui::Image::named("chat_team_change"));
    switchView_->setAlpha(0);
    addSubview(switchView_);
}

WNLikeControl::~WNLikeControl() { foundation::RunLoop::main().cancelAll(this); }

std::shared_ptr<WNLikeItem> WNLikeControl::likeItemWithAction(std::function<void()> action) {
    auto item = std::make_shared<WNLikeItem>();
    item->bubbleItem()->addTarget(
        this, [action](ui::Control&) { action(); }, ui::ControlEvent::TouchUpInside);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::GestureState::Began) longPressAction();
    });
    press->setDelegate(this);
    item->addGestureRecognizer(press);
    addSubview(item);
    return item;
}

void WNLikeControl::didMoveToSuperview() {
    ui::Control::didMoveToSuperview();
    if (!superview()) return;
    // Bubbles rise to the top of the pane's container, not of the control.
    for (const auto& item : {likeItem_, leftItem_, rightItem_})
        item->bubbleItem()->displayView = superview()->shared_from_this();
}

void WNLikeControl::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    auto teams = match_ ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    leftTeam_ = teams.empty() ? nullptr : teams.front();
    rightTeam_ = teams.empty() ? nullptr : teams.back();
    loadLogo(leftItem_->bubbleItem(), leftTeam_);
    loadLogo(rightItem_->bubbleItem(), rightTeam_);
    setHidden(!(match_ && match_->isVs()));
}

void WNLikeControl::setUserInfo(std::shared_ptr<UserInfo> user) {
    userInfo_ = std::move(user);
    const long long camp = WNChatSide::campIdOf(userInfo_.get());
    if (match_ && camp == match_->leftTeamId()) {
        setSelectedTeam(leftTeam_);
    } else if (match_ && camp == match_->rightTeamId()) {
        setSelectedTeam(rightTeam_);
    } else {
        showGuideAnimation();
        selectedTeam_.reset();
    }
    delayChangeAlpha();
}

// Only the first choice changes the face: a later one arrives through the
// closing animation of switchTeam.
void WNLikeControl::setSelectedTeam(std::shared_ptr<Team> team) {
    if (!selectedTeam_ && team) {
        likeItem_->bubbleItem()->setImageEdgeInsets(kLogoInsets);
        loadLogo(likeItem_->bubbleItem(), team);
        isLeftItem_ = team == leftTeam_;
        likeType_ = isLeftItem_ ? 1 : 2;
    }
    selectedTeam_ = std::move(team);
}

void WNLikeControl::clickAction() {
    setAlpha(1);
    if (isExpanded_) {
        handleTapAction();
        return;
    }
    if (!checkNetworkStatus()) return;
    if (!selectedTeam_) {
        likeType_ = 0;
        expandAnimation();
        return;
    }
    delayChangeAlpha();
    auto chosen = isLeftItem_ ? leftItem_ : rightItem_;
    likeItem_->bubbleItem()->showBubbleWithImage(chosen->bubbleItem()->imageForState(ui::ControlState::Normal));
    if (auto owner = delegate.lock()) owner->likeControlDidClickLikeItem(*this, selectedTeam_);
}

void WNLikeControl::switchTeam(bool left) {
    likeState_ = 2;
    likeType_ = left ? 1 : 2;
    bringSubviewToFront((left ? leftItem_ : rightItem_).get());
    selectedTeam_ = left ? leftTeam_ : rightTeam_;
    (left ? rightItem_ : leftItem_)->setHidden(true);
    isLeftItem_ = left;
    foldBackAnimation();
    if (auto owner = delegate.lock()) owner->likeControlDidSwitchTeam(*this, selectedTeam_);
}

void WNLikeControl::longPressAction() {
    if (checkNetworkStatus()) expandAnimation();
}

void WNLikeControl::handleTapAction() {
    likeState_ = 0;
    bringSubviewToFront(likeItem_.get());
    foldBackAnimation();
    delayChangeAlpha();
}

void WNLikeControl::touchesBegan(const ui::TouchList&, const ui::Event&) { handleTapAction(); }

void WNLikeControl::expandAnimation() {
    if (isExpanded_ || !superview()) return;
    likeState_ = 1;
    cancelDelayChangeAlpha();
    setAlpha(1);
    isExpanded_ = true;
    adjustTheViewHierarchy();
    rightItem_->setHidden(selectedTeam_ && !isLeftItem_);
    leftItem_->setHidden(selectedTeam_ && isLeftItem_);
    bringSubviewToFront(switchView_.get());
    superview()->bringSubviewToFront(this);
    ui::View::animate(0.5, [this] { backgroundView_->setAlpha(1); });
    ui::View::animateWithSpring(
        1.0, 0, 0.5, 5.0, ui::AnimationOption::CurveEaseIn,
        [this] {
            leftItem_->bubbleItem()->setTransform(ui::AffineTransform::identity());
            rightItem_->bubbleItem()->setTransform(ui::AffineTransform::identity());
            switchView_->setAlpha(selectedTeam_ ? 1 : 0);
            layoutTeamItems();
        },
        [weak = weakSelf()](bool) {
            auto self = weak.lock();
            if (!self || !self->isExpanded_) return;
            self->bringSubviewToFront(self->leftItem_.get());
            self->bringSubviewToFront(self->rightItem_.get());
        });
}

void WNLikeControl::foldBackAnimation() {
    if (!isExpanded_ || !superview()) return;
    if (likeState_ == 1) likeState_ = 0;
    isExpanded_ = false;
    delayChangeAlpha();
    adjustTheViewHierarchy();
    const bool ontoNewTeam = likeState_ == 2;
    ui::View::animateWithSpring(
        0.5, 0, 0.9, 5.0, ui::AnimationOption::CurveEaseIn,
        [this, ontoNewTeam] {
            switchView_->setAlpha(0);
            backgroundView_->setAlpha(0);
            const auto shrink =
                ontoNewTeam ? ui::AffineTransform::identity() : ui::AffineTransform::makeScale(0.1, 0.1);
            leftItem_->bubbleItem()->setTransform(shrink);
            rightItem_->bubbleItem()->setTransform(shrink);
            layoutTeamItems();
        },
        [weak = weakSelf()](bool) {
            if (auto self = weak.lock()) self->foldBackDidEnd();
        });
}

// The chosen team's logo becomes the like button's face once its button
// has slid over it.
void WNLikeControl::foldBackDidEnd() {
    if (selectedTeam_) {
        auto chosen = isLeftItem_ ? leftItem_ : rightItem_;
        likeItem_->bubbleItem()->setImage(chosen->bubbleItem()->imageForState(ui::ControlState::Normal));
        likeItem_->bubbleItem()->setImageEdgeInsets(kLogoInsets);
    }
    if (!isExpanded_) {
        leftItem_->setHidden(true);
        rightItem_->setHidden(true);
    }
}

std::weak_ptr<WNLikeControl> WNLikeControl::weakSelf() {
    return std::static_pointer_cast<WNLikeControl>(shared_from_this());
}

void WNLikeControl::adjustTheViewHierarchy() {
    if (likeState_ == 2) {
        sendSubviewToBack((isLeftItem_ ? rightItem_ : leftItem_).get());
        bringSubviewToFront((isLeftItem_ ? leftItem_ : rightItem_).get());
        return;
    }
    insertSubviewBelow(leftItem_, likeItem_.get());
    insertSubviewBelow(rightItem_, likeItem_.get());
}

void WNLikeControl::showGuideAnimation() {
    if (!WNChatSide::hasTeams(match_.get()) || hasShowedGuide_) return;
    hasShowedGuide_ = true;
    layoutIfNeeded();
    expandAnimation();
    foundation::RunLoop::main().performAfter({this, kGuideSelector, std::nullopt}, kGuideDuration,
                                             [this] { foldBackAnimation(); });
}

void WNLikeControl::delayChangeAlpha() {
    if (isExpanded_) return;
    cancelDelayChangeAlpha();
    foundation::RunLoop::main().performAfter({this, kFadeSelector, std::nullopt}, kFadeDelay,
                                             [this] { alphaAnimation(); });
}

void WNLikeControl::cancelDelayChangeAlpha() {
    foundation::RunLoop::main().cancel({this, kFadeSelector, std::nullopt});
}

void WNLikeControl::alphaAnimation() {
    ui::View::animate(0.5, [this] { setAlpha(kFadedAlpha); });
}

bool WNLikeControl::checkNetworkStatus() {
    if (WNGlobleVariate::sharedInstance().networkStatus() != 0) return true;
    WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    return false;
}

void WNLikeControl::showBubbleWithBubbleInfo(const std::map<std::string, int64_t>& info) {
    const std::string leftKey =
        leftTeam_ && leftTeam_->hasTeamId() ? std::to_string(leftTeam_->teamId()) : std::string();
    auto& button = *likeItem_->bubbleItem();
    for (const auto& [key, count] : info) {
        auto image = (key == leftKey ? leftItem_ : rightItem_)->bubbleItem()->imageForState(ui::ControlState::Normal);
        for (int64_t i = 0; i < count; ++i) {
            // The queue keeps at most maxCount: more would only be dropped.
            if (button.queuedCount() >= button.maxCount) break;
            button.insertImageToQueue(image);
        }
    }
}

void WNLikeControl::resetLikeState() {
    foldBackAnimation();
    likeType_ = 0;
    likeItem_->bubbleItem()->setImage(ui::Image::named("chat_like"));
    selectedTeam_.reset();
}

ui::View* WNLikeControl::hitTest(ui::Point point) {
    if (isHidden()) return nullptr;
    auto inside = [&](const std::shared_ptr<WNLikeItem>& item) -> ui::View* {
        const ui::Point local = convertPointTo(point, item.get());
        return item->pointInside(local) ? item->hitTest(local) : nullptr;
    };
    if (likeItem_->frame().contains(point)) return inside(likeItem_);
    if (isExpanded_) {
        if (!leftItem_->isHidden() && leftItem_->frame().contains(point)) return inside(leftItem_);
        if (!rightItem_->isHidden() && rightItem_->frame().contains(point)) return inside(rightItem_);
        return backgroundView_.get();
    }
    return ui::Control::hitTest(point);
}

void WNLikeControl::layoutSubviews() {
    ui::Control::layoutSubviews();
    if (superview()) backgroundView_->setFrame(superview()->convertRectTo(superview()->bounds(), this));
    const ui::Point centre{bounds().size.width / 2, bounds().size.height / 2};
    likeItem_->setFrame({centre.x - kSide / 2, centre.y - kSide / 2, kSide, kSide});
    switchView_->setFrame({centre.x - W(13) / 2, likeItem_->frame().origin.y - H(7) - H(14), W(13), H(14)});
    layoutTeamItems();
}

// Closed, both team buttons sit on the like button; open, the free ones
// stand beside it (left) and above it.
void WNLikeControl::layoutTeamItems() {
    const ui::Rect like = likeItem_->frame();
    const ui::Rect above{like.origin.x, like.origin.y - kGap - kSide, kSide, kSide};
    const ui::Rect beside{like.origin.x - kGap - kSide, like.origin.y, kSide, kSide};
    ui::Rect left = like, right = like;
    if (isExpanded_ && likeType_ == 0) {
        left = beside;
        right = above;
    } else if (isExpanded_ && likeType_ == 1) {
        right = above;
    } else if (isExpanded_ && likeType_ == 2) {
        left = above;
    }
    leftItem_->setFrame(left);
    rightItem_->setFrame(right);
}
