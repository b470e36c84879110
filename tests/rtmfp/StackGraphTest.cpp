#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "stack_graph.h"

namespace {

using namespace rtmfplib::impl::stack_graph;

bool connected(stage from, std::string_view task, stage to) {
    for (const connection& c : connections)
        if (c.from == from && c.task == task && c.to == to && !c.exception_path) return true;
    return false;
}

// A timer stage hands due tasks to its manager; a manager that keeps a timer
// going must be able to host the task again in the same timer stage.
TEST(StackGraph, EveryTimerStagesManagerCanHostAgain) {
    const std::tuple<stage, std::string_view, stage> timers[] = {
        {IORecv_Hosting, "recv_retry", IORecv},
        {HSMgr_Hosting, "delay_hosting", Handshake_Manage},
        {SessMgr_Hosting, "delay_hosting", Session_Manage},
        {Flows_Timeout_Hosting, "delay_hosting", Flows_Timeout_Manage},
        {Flow_Linger_Hosting, "delay_hosting", Flow_Linger_Manage},
    };
    for (const auto& [timer, task, manager] : timers) {
        EXPECT_TRUE(connected(timer, task, manager)) << static_cast<int>(timer);
        EXPECT_TRUE(connected(manager, task, timer)) << static_cast<int>(manager);
    }
}

TEST(StackGraph, TwoOutQueuesOfOneKindInOneStageAreMarkedApart) {
    std::set<std::tuple<stage, std::string_view, int>> seen;
    for (const connection& c : connections) {
        if (c.to == Interface || c.exception_path) continue;
        EXPECT_TRUE(seen.insert({c.from, c.task, c.mark}).second)
            << static_cast<int>(c.from) << " " << c.task << " " << c.mark;
    }
}

}  // namespace
