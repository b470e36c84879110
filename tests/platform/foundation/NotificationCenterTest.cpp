#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenter, ObserversFilterBySenderAndAreNeverCalledOnceRemoved) {
    NotificationCenter center;
    int page = 0, sender = 0, otherSender = 0;
    std::vector<std::string> calls;
    auto block = center.addObserver("kWNNetWorkChangedNotification", nullptr, [&](const Notification& n) {
        const int* status = n.info<int>("status");
        calls.push_back("block " + std::to_string(status ? *status : -1));
    });
    center.addObserver(&page, "kWNNetWorkChangedNotification", &sender,
                       [&](const Notification&) { calls.push_back("page"); });
    center.addObserver(&page, "FontChangeNotification", nullptr, [&](const Notification&) {
        calls.push_back("font");
        center.removeObserver(block);  // removed while a post is running
    });

    center.post("kWNNetWorkChangedNotification", &otherSender, {{"status", 1}});
    center.post("kWNNetWorkChangedNotification", &sender, {{"status", 2}});
    EXPECT_EQ(calls, (std::vector<std::string>{"block 1", "block 2", "page"}));

    calls.clear();
    center.post("FontChangeNotification");
    center.post("kWNNetWorkChangedNotification", &sender);
    EXPECT_EQ(calls, (std::vector<std::string>{"font", "page"}));

    calls.clear();
    center.removeObserver(&page, "kWNNetWorkChangedNotification");
    center.post("kWNNetWorkChangedNotification", &sender);
    center.post("FontChangeNotification");
    EXPECT_EQ(calls, (std::vector<std::string>{"font"}));
    center.removeObserver(&page);
    center.post("FontChangeNotification");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(center.observerCount(), 0u);
}
