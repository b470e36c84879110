// The kit's audio session: the category it asks for and the notifications
// it makes of the session's route and volume events.
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "platform/av/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaSessionVolumeTest, MutingChoosesTheCategoryAtOnce) {
    auto& volume = QMMediaSessionVolume::sharedVolume();
    auto& session = av::AudioSession::sharedInstance();
    volume.setShouldMute(false);
    EXPECT_EQ(session.category(), av::AudioSession::kCategoryPlayback);
    volume.setShouldMute(true);
    EXPECT_EQ(session.category(), av::AudioSession::kCategorySoloAmbient);
    volume.setVolume(0.75f);
    EXPECT_FLOAT_EQ(volume.volume(), 0.75f);
    EXPECT_FALSE(QMMediaSessionVolume::isMuted());
}

// Each route change starts the audio session over, then tells with its
// object whether the speaker was left.
TEST(MediaSessionVolumeTest, RouteChangesStartTheSessionOverAndSayWhetherTheSpeakerIsLeft) {
    QMMediaSessionVolume::sharedVolume();
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto& session = av::AudioSession::sharedInstance();
    struct Change {
        bool object;
        std::string state;
        int initializations;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    auto token = center.addObserver(
        QMMediaSessionVolume::kRouteDidChangeNotification, nullptr, [&](const foundation::Notification& note) {
            ASSERT_NE(note.objectAs<bool>(), nullptr);
            ASSERT_NE(note.info<std::string>("state"), nullptr);
            changes.push_back({*note.objectAs<bool>(), *note.info<std::string>("state"), session.initializations()});
        });
    const int before = session.initializations();
    session.raiseRouteChange(av::AudioSession::kRouteHeadphone);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return changes.size() == 1; }));
    session.raiseRouteChange(av::AudioSession::kRouteSpeaker);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return changes.size() == 2; }));
    center.removeObserver(token);
    EXPECT_EQ(changes, (std::vector<Change>{{true, "Headphone", before + 1}, {false, "Speaker", before + 2}}));
}

// The volume object is made once per process; a reset of the session (as
// tests make between them) leaves its listeners in place.
TEST(MediaSessionVolumeTest, VolumeChangesCarryTheVolumeAsTheirObjectAfterASessionReset) {
    QMMediaSessionVolume::sharedVolume();
    av::AudioSession::sharedInstance().resetForTesting();
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::vector<std::pair<float, float>> volumes;
    auto token = center.addObserver(QMMediaSessionVolume::kVolumeDidChangeNotification, nullptr,
                                    [&](const foundation::Notification& note) {
                                        ASSERT_NE(note.objectAs<float>(), nullptr);
                                        ASSERT_NE(note.info<float>("state"), nullptr);
                                        volumes.emplace_back(*note.objectAs<float>(), *note.info<float>("state"));
                                    });
    QMMediaSessionVolume::sharedVolume().setVolume(0.25f);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return volumes.size() == 1; }));
    center.removeObserver(token);
    EXPECT_EQ(volumes, (std::vector<std::pair<float, float>>{{0.25f, 0.25f}}));
}

}  // namespace
