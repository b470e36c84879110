#pragma once
#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDelegate.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamProvider.h"
#include "tests/support/TestSupport.h"

class QMMediaPlayerItem;

namespace playertest {

// Clips ffmpeg makes once per test process: a short one and a long one,
// both small pictures so that they decode at once.
struct PlayerClips {
    static const PlayerClips& shared();
    std::filesystem::path shortClip;  // 4 s
    std::filesystem::path longClip;   // 600 s at one picture a second
    bool made = false;
};

// Everything the player tells its delegate, safe to read from the test
// thread while the processing queue writes.
class RecordingDelegate : public QMMediaPlayerDelegate {
public:
    explicit RecordingDelegate(std::set<Callback> leftOut = {}) : leftOut_(std::move(leftOut)) {}
    bool respondsTo(Callback callback) const override { return !leftOut_.count(callback); }

    void willPlayMediaItem(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) override { ++readyCalls; }
    void didVideoPlayToEnd(QMMediaPlayer&, const std::shared_ptr<QMMediaPlayerItem>&) override { ++endCalls; }
    void didChangeStateFrom(QMMediaPlayer&, QMMediaPlayerState from, QMMediaPlayerState to) override;
    void didBecomeInvalidWithError(QMMediaPlayer&, const net::Error& error) override;
    void didArriveProgressTime(QMMediaPlayer&, double position, double) override;
    void didChangeOutputVolume(QMMediaPlayer&, float volume) override { lastVolume = volume; }

    std::vector<std::pair<QMMediaPlayerState, QMMediaPlayerState>> changes() const;
    std::vector<double> ticks() const;
    std::vector<net::Error> errors() const;

    std::atomic<int> readyCalls{0};
    std::atomic<int> endCalls{0};
    std::atomic<float> lastVolume{-1};

private:
    const std::set<Callback> leftOut_;
    mutable std::mutex mutex_;
    std::vector<std::pair<QMMediaPlayerState, QMMediaPlayerState>> changes_;
    std::vector<double> ticks_;
    std::vector<net::Error> errors_;
};

// A provider that answers every load with what the test set: an error, and
// an item for a file read ahead whole.
class StubProvider : public QMMediaStreamProvider {
public:
    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>& parameter,
                                      const Completion& completion) override;
    void cancelTasks() override { ++cancels; }

    std::optional<std::string> file;  // no item without one
    std::optional<net::Error> error;
    std::atomic<int> loads{0};
    std::atomic<int> cancels{0};
    // Written by asks that may run side by side; read them once the
    // processing queue is drained.
    std::vector<int32_t> timeshifts;
    std::weak_ptr<av::PlayerItem> lastItem;  // the item of the last answer

private:
    std::mutex mutex_;
};

// An on-demand item with a scheduling URL.
std::shared_ptr<QMMediaPlayerItem> vodItem(const std::string& schedulingURL, const std::string& id = "v1");

// The virtual clock and a clean main loop for each test.
class PlayerObjectTest : public testing::Test {
public:
    // Seconds a test waits for a clip to be read as far as it plays: a
    // loaded machine under the thread sanitizer reads the long clip slowly.
    static constexpr double kPatience = 120;

protected:
    void SetUp() override;
    void TearDown() override;
    // Loads through the provider and waits until the item is ready and has
    // read what the test plays: the seconds past the start it names, or the
    // whole clip. Reading a long clip whole, when the test plays a few
    // seconds of it, is a wait for nothing the test checks, and on a loaded
    // machine it outlasts the wait.
    bool loadAndWait(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item, double from = 0,
                     double plays = std::numeric_limits<double>::infinity());
    // Waits until every task queued on the processing queue has run.
    static void drainProcessingQueue();
};

}  // namespace playertest
