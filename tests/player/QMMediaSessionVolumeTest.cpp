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

TEST(MediaSessionVolumeTest, RouteChangesSayWhetherTheSpeakerIsLeft) {
    QMMediaSessionVolume::sharedVolume();
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::vector<std::pair<bool, std::string>> routes;
    auto token = center.addObserver(QMMediaSessionVolume::kRouteDidChangeNotification, nullptr,
                                    [&](const foundation::Notification& note) {
                                        routes.emplace_back(*note.info<bool>("object"), *note.info<std::string>("state"));
                                    });
    auto& session = av::AudioSession::sharedInstance();
    session.raiseRouteChange(av::AudioSession::kRouteHeadphone);
    session.raiseRouteChange(av::AudioSession::kRouteSpeaker);
    EXPECT_TRUE(testsupport::runMainUntil([&] { return routes.size() == 2; }));
    center.removeObserver(token);
    EXPECT_EQ(routes, (std::vector<std::pair<bool, std::string>>{{true, "Headphone"}, {false, "Speaker"}}));
}

}  // namespace
