#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

class PXBulletModel;
class PXBulletTrack;
class PXBulletViewDataSource;

namespace foundation {
class Timer;
}

// The bullet-comment overlay: each bullet enters at the right edge on the
// highest free lane and glides past the left edge; a lane takes the next
// bullet once the last one is wholly in and a fiftieth of the width further.
// Bullets that find no free lane wait, in order, and a timer lets them in as
// lanes free up. Main loop only.
class PXBulletView : public ui::View {
public:
    enum State : long { Running = 0, Paused = 1, Stopped = 2 };
    // Bit of bulletFlags: the data source supplies the bullet views.
    static constexpr unsigned kDataSourceSuppliesItems = 1;
    static constexpr long kDefaultTrackCount = 6;

    explicit PXBulletView(const ui::Rect& frame = {});
    ~PXBulletView() override;

    // Puts the bullet on a free lane at once, or queues it; null is ignored.
    void shootBullet(const std::shared_ptr<PXBulletModel>& model);
    // Lets waiting bullets in, as many as lanes are free (the timer's tick).
    void shootBufferBullet();
    // Drops the waiting bullets and the timer; bullets in flight go on.
    void clearBuffer();
    void unlockBulletTrack(const std::shared_ptr<PXBulletTrack>& track);

    // Freezes the bullets in flight where they show; start and resume send
    // them on at the average speed. Neither changes how bullets are shot.
    void start() { resume(); }
    void resume();
    void pause();
    void stop() { state_ = Stopped; }
    long state() const { return state_; }

    long trackCount() const { return trackCount_; }
    // New, unlocked lanes; delayed unlocks of the old ones reach nothing.
    void setTrackCount(long count);
    double bulletDuration() const { return bulletDuration_; }  // seconds to cross the overlay's width
    void setBulletDuration(double seconds) { bulletDuration_ = seconds; }
    double bufferInterval() const { return bufferInterval_; }  // seconds between drains
    void setBufferInterval(double seconds) { bufferInterval_ = seconds; }

    // The owner keeps the data source alive; the overlay holds it weakly.
    void setDataSource(std::weak_ptr<PXBulletViewDataSource> dataSource);
    unsigned bulletFlags() const { return bulletFlags_; }

    const std::vector<std::shared_ptr<PXBulletTrack>>& trackList() const { return trackList_; }
    // Oldest first.
    const std::deque<std::shared_ptr<PXBulletModel>>& bufferList() const { return bufferList_; }
    // The bullets in flight, in the order they were shot.
    std::vector<std::shared_ptr<PXBulletModel>> visibleBullets() const;
    const std::shared_ptr<foundation::Timer>& bulletTimer() const { return bulletTimer_; }

    // The message in its font inside the box, 0.1 wider than measured.
    static ui::Size bulletSize(const PXBulletModel& model, ui::Size box, ui::LineBreakMode mode);

    void layoutSubviews() override;
    std::string className() const override { return "PXBulletView"; }

private:
    struct Flight {
        std::shared_ptr<PXBulletModel> model;
        std::shared_ptr<ui::View> view;
        // Bumped when the flight is frozen, so the old landing is ignored.
        uint64_t generation = 0;
        bool frozen = false;
    };

    std::shared_ptr<PXBulletTrack> firstFreeTrack() const;
    std::shared_ptr<ui::View> makeBulletView(const std::shared_ptr<PXBulletModel>& model);
    void fly(const std::shared_ptr<PXBulletModel>& model, const std::shared_ptr<PXBulletTrack>& track);
    void animateFlight(const std::shared_ptr<Flight>& flight, double seconds, unsigned options);
    void land(const std::shared_ptr<Flight>& flight, uint64_t generation);
    void ensureBulletTimer();
    void placeTracks();

    long trackCount_ = 0;
    double bulletDuration_ = 8;
    double bufferInterval_ = 0.1;
    long state_ = Running;
    std::weak_ptr<PXBulletViewDataSource> dataSource_;
    unsigned bulletFlags_ = 0;
    std::vector<std::shared_ptr<PXBulletTrack>> trackList_;
    std::deque<std::shared_ptr<PXBulletModel>> bufferList_;
    std::vector<std::shared_ptr<Flight>> flights_;
    std::shared_ptr<foundation::Timer> bulletTimer_;
};
