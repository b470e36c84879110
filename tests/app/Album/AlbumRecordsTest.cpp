#include <gtest/gtest.h>

#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/News.h"
#include "tests/app/News/NewsTestSupport.h"

namespace {

class AlbumRecordsTest : public newstest::NewsStoreTest {};

// The album list's images become AlbumInfo rows in the reply's order, and
// the picture set the news pages read stays the same.
TEST_F(AlbumRecordsTest, AlbumListImagesAreRowsInReplyOrder) {
    auto recorder = std::make_shared<livetest::Recorder>();
    auto request = WNRequest::createRequestWithDelegate<WNNewsAPI>(recorder);
    request->setRequestType(WNNewsAPI::kAlbumList);
    request->start();
    ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > 0; }));
    ASSERT_EQ(recorder->successes, 1);
    auto albums = request->news();
    ASSERT_FALSE(albums.empty());
    auto images = albums[0]->albumImages();
    ASSERT_EQ(images.size(), 12u);
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_NE(images[i]->image().find("/albums/" + std::to_string(i + 1) + ".jpg"), std::string::npos);
        EXPECT_EQ(images[i]->objectAs<News>("newsInfo"), albums[0]);
    }
    EXPECT_EQ(albums[0]->images()[2]["image"], images[2]->image());
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM News_images WHERE owner = (SELECT Z_PK FROM News WHERE newsId = " +
                               albums[0]->newsIdText() + ")"),
              "12\n");
}

}  // namespace
