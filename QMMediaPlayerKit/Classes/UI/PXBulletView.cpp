#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/UI/PXBulletLabel.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletModel.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletTrack.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletViewDataSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TextMeasurer.h"

namespace {

// The box a bullet without a size of its own is measured in.
constexpr ui::Size kMeasureBox{10000, 20};
// A lane's next bullet starts this share of the bullet duration behind the
// previous one's tail.
constexpr double kEntryGapShare = 1.0 / 50;

}  // namespace

PXBulletView::PXBulletView(const ui::Rect& frame) : ui::View(frame) { setTrackCount(kDefaultTrackCount); }

PXBulletView::~PXBulletView() {
    if (bulletTimer_) bulletTimer_->invalidate();
}

void PXBulletView::setTrackCount(long count) {
    trackCount_ = std::max(count, 0L);
    trackList_.clear();
    for (long i = 0; i < trackCount_; ++i) {
        auto track = std::make_shared<PXBulletTrack>();
        track->trackIndex = i;
        trackList_.push_back(std::move(track));
    }
    placeTracks();
}

void PXBulletView::placeTracks() {
    if (trackCount_ == 0) return;
    const double height = bounds().size.height / double(trackCount_);
    for (const auto& track : trackList_) {
        track->height = height;
        track->position = {0, height * double(track->trackIndex)};
    }
}

void PXBulletView::layoutSubviews() {
    ui::View::layoutSubviews();
    placeTracks();
}

void PXBulletView::setDataSource(std::weak_ptr<PXBulletViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    auto held = dataSource_.lock();
    const bool supplies = held && held->respondsTo(PXBulletViewDataSource::Operation::ItemForModel);
    bulletFlags_ = supplies ? (bulletFlags_ | kDataSourceSuppliesItems) : (bulletFlags_ & ~kDataSourceSuppliesItems);
}

std::vector<std::shared_ptr<PXBulletModel>> PXBulletView::visibleBullets() const {
    std::vector<std::shared_ptr<PXBulletModel>> models;
    for (const auto& flight : flights_) models.push_back(flight->model);
    return models;
}

std::shared_ptr<PXBulletTrack> PXBulletView::firstFreeTrack() const {
    for (const auto& track : trackList_) {
        if (!track->isLocked) return track;
    }
    return nullptr;
}

void PXBulletView::shootBullet(const std::shared_ptr<PXBulletModel>& model) {
    if (!model) return;
    auto track = firstFreeTrack();
    if (!track) {
        bufferList_.push_back(model);
        ensureBulletTimer();
        return;
    }
    track->isLocked = true;
    fly(model, track);
}

void PXBulletView::ensureBulletTimer() {
    if (bulletTimer_) return;
    std::weak_ptr<PXBulletView> weakSelf = std::static_pointer_cast<PXBulletView>(shared_from_this());
    bulletTimer_ = foundation::Timer::scheduled(bufferInterval_, true, [weakSelf](foundation::Timer&) {
        if (auto self = weakSelf.lock()) self->shootBufferBullet();
    });
}

void PXBulletView::shootBufferBullet() {
    while (firstFreeTrack() && !bufferList_.empty()) {
        auto model = std::move(bufferList_.front());
        bufferList_.pop_front();
        shootBullet(model);
    }
    if (bufferList_.empty() && bulletTimer_) {
        bulletTimer_->invalidate();
        bulletTimer_.reset();
    }
}

void PXBulletView::clearBuffer() {
    if (bulletTimer_) bulletTimer_->invalidate();
    bulletTimer_.reset();
    bufferList_.clear();
}

void PXBulletView::unlockBulletTrack(const std::shared_ptr<PXBulletTrack>& track) {
    if (track) track->isLocked = false;
}

ui::Size PXBulletView::bulletSize(const PXBulletModel& model, ui::Size box, ui::LineBreakMode mode) {
    ui::Size size = ui::TextMeasurer::measure(model.message, model.font, box, 0, 0, mode);
    size.width += 0.1;
    return size;
}

std::shared_ptr<ui::View> PXBulletView::makeBulletView(const std::shared_ptr<PXBulletModel>& model) {
    if (bulletFlags_ & kDataSourceSuppliesItems) {
        if (auto dataSource = dataSource_.lock()) {
            if (auto item = dataSource->bulletView(*this, model)) return item;
        }
    }
    // Also when the data source is gone or gives nothing: the bullet still shows.
    auto label = std::make_shared<PXBulletLabel>();
    label->setBullet(model);
    return label;
}

// The bullet crosses W + w points in D + w / (W / D) seconds, so every
// bullet has the same average speed W / D; its lane opens again once it has
// moved its own width plus the entry gap.
void PXBulletView::fly(const std::shared_ptr<PXBulletModel>& model, const std::shared_ptr<PXBulletTrack>& track) {
    auto view = makeBulletView(model);
    if (view->frame().isEmpty()) view->setFrame({{0, 0}, bulletSize(*model, kMeasureBox, ui::LineBreakMode::WordWrap)});
    const ui::Size size = view->frame().size;
    const double width = bounds().size.width;
    const double duration = bulletDuration_;
    view->setFrame({{width, track->position.y + (track->height - size.height) / 2}, size});
    addSubview(view);

    const double speed = duration > 0 ? width / duration : 0;
    const double entry = speed > 0 ? size.width / speed : 0;
    auto flight = std::make_shared<Flight>(Flight{model, std::move(view)});
    flights_.push_back(flight);
    animateFlight(flight, duration + entry, ui::AnimationOption::CurveEaseInOut);

    std::weak_ptr<PXBulletView> weakSelf = std::static_pointer_cast<PXBulletView>(shared_from_this());
    std::weak_ptr<PXBulletTrack> weakTrack = track;
    foundation::RunLoop::main().after(entry + duration * kEntryGapShare, [weakSelf, weakTrack] {
        auto self = weakSelf.lock();
        if (auto lane = weakTrack.lock(); self && lane) self->unlockBulletTrack(lane);
    });
}

void PXBulletView::animateFlight(const std::shared_ptr<Flight>& flight, double seconds, unsigned options) {
    const ui::Rect from = flight->view->frame();
    const uint64_t generation = flight->generation;
    std::weak_ptr<PXBulletView> weakSelf = std::static_pointer_cast<PXBulletView>(shared_from_this());
    ui::View::animate(
        seconds, 0, options,
        [&] {
            flight->view->setFrame({{-from.size.width, from.origin.y}, from.size});
        },
        [weakSelf, flight, generation](bool) {
            if (auto self = weakSelf.lock())
                self->land(flight, generation);
            else
                flight->view->removeFromSuperview();
        });
}

void PXBulletView::land(const std::shared_ptr<Flight>& flight, uint64_t generation) {
    if (flight->generation != generation) return;
    flight->view->removeFromSuperview();
    std::erase(flights_, flight);
}

void PXBulletView::pause() {
    state_ = Paused;
    for (const auto& flight : flights_) {
        if (flight->frozen) continue;
        // Held a point behind where it shows, as the moving picture had it.
        const ui::Rect shown = flight->view->presentationFrame().offsetBy(-1, 0);
        flight->view->layer().removeAllAnimations();
        flight->view->setFrame(shown);
        flight->frozen = true;
        ++flight->generation;
    }
}

void PXBulletView::resume() {
    state_ = Running;
    const double speed = bulletDuration_ > 0 ? bounds().size.width / bulletDuration_ : 0;
    for (const auto& flight : flights_) {
        if (!flight->frozen) continue;
        flight->frozen = false;
        const ui::Rect at = flight->view->frame();
        const double distance = at.maxX();
        animateFlight(flight, speed > 0 ? std::max(distance, 0.0) / speed : 0, ui::AnimationOption::CurveLinear);
    }
}
