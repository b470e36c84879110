#include "engine/core/supernode/HttpOutputQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace core::supernode {
namespace {

std::string Gathered(HttpOutputQueue& queue) {
    iovec pieces[8];
    const size_t count = queue.Gather(pieces, 8);
    std::string text;
    for (size_t i = 0; i < count; ++i) text.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    return text;
}

TEST(HttpOutputQueueTest, GathersMemoryPiecesUpToAFileRunAndConsumesAcrossThem) {
    HttpOutputQueue queue;
    auto shared = std::make_shared<const std::string>("0123456789");
    queue.Append("head ");
    queue.Append(shared, 2, 5);
    queue.Append(" tail");
    queue.AppendFile(std::make_shared<SharedFile>(-1), 100, 50);
    queue.Append("after");
    EXPECT_EQ(70u, queue.Size());
    EXPECT_EQ("head 23456 tail", Gathered(queue));

    queue.Consume(7);  // into the shared piece
    EXPECT_EQ("456 tail", Gathered(queue));
    queue.Consume(8);
    ASSERT_TRUE(queue.FrontIsFile());
    queue.Consume(20);  // part of the file run
    EXPECT_EQ(120, queue.FrontFileOffset());
    EXPECT_EQ(30, queue.FrontFileLength());
    queue.Consume(30);
    EXPECT_EQ("after", Gathered(queue));
    queue.Consume(5);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(0u, queue.Size());
}

// A text queued while a write is under way must not move the bytes that
// write points at; joining it to an earlier text would.
TEST(HttpOutputQueueTest, TextsJoinOnlyPiecesThatNoWriteHolds) {
    HttpOutputQueue queue;
    queue.Append("a");
    iovec held[4];
    ASSERT_EQ(1u, queue.Gather(held, 4));
    queue.Append(std::string(1000, 'b'));
    iovec again[4];
    ASSERT_EQ(2u, queue.Gather(again, 4));
    EXPECT_EQ(held[0].iov_base, again[0].iov_base);
    EXPECT_EQ(1u, again[0].iov_len);
    queue.Consume(1);
    queue.Append("c");  // nothing held now: joins the queued text
    iovec pieces[4];
    EXPECT_EQ(1u, queue.Gather(pieces, 4));
    EXPECT_EQ(1001u, pieces[0].iov_len);
}

}  // namespace
}  // namespace core::supernode
