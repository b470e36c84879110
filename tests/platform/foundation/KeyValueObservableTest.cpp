#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/KeyValueObservable.h"

using foundation::KeyValueChange;
using foundation::KeyValueObservable;

namespace {

class Match : public KeyValueObservable {
public:
    void setScore(std::string score) { setObserved(score_, std::move(score), "score"); }
    std::any valueForKey(const std::string& key) const override {
        if (key == "score") return score_;
        return {};
    }

private:
    std::string score_ = "0:0";
};

std::string text(const std::any& value) {
    const auto* s = std::any_cast<std::string>(&value);
    return s ? *s : "<none>";
}

}  // namespace

TEST(KeyValueObservable, EverySetReachesObserversWithOldAndNewValues) {
    Match match;
    int observer = 0;
    std::vector<std::string> seen;
    match.addObserver(&observer, "score",
                      KeyValueObservable::New | KeyValueObservable::Old | KeyValueObservable::Initial,
                      [&](const KeyValueChange& c) {
                          EXPECT_EQ(c.object, &match);
                          seen.push_back((c.initial ? "initial " : "") + text(c.oldValue) + "->" + text(c.newValue));
                      });
    match.setScore("1:0");
    match.setScore("1:0");  // an equal value is still a set
    EXPECT_EQ(seen, (std::vector<std::string>{"initial <none>->0:0", "0:0->1:0", "1:0->1:0"}));
}

TEST(KeyValueObservable, RemovedObserversAreNeverCalledAgain) {
    Match match;
    int first = 0, second = 0;
    int firstCalls = 0, secondCalls = 0, nestedCalls = 0;
    int contextA = 0, contextB = 0;
    match.addObserver(
        &first, "score", KeyValueObservable::New, [&](const KeyValueChange&) { ++firstCalls; }, &contextA);
    auto token = match.addObserver(
        &second, "score", KeyValueObservable::New,
        [&](const KeyValueChange&) {
            ++secondCalls;
            match.removeObserver(&first);  // removed during a change: not called for it
        },
        &contextB);
    match.addObserver(&second, "score.length", 0, [&](const KeyValueChange&) { ++nestedCalls; });

    // The second observer is registered after the first, so the first is
    // called before the removal takes effect; afterwards it never is.
    match.setScore("1:0");
    EXPECT_EQ(firstCalls, 1);
    match.setScore("2:0");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 2);
    EXPECT_EQ(nestedCalls, 2);

    match.removeObserver(&second, "score", &contextA);  // wrong context: stays
    match.setScore("3:0");
    EXPECT_EQ(secondCalls, 3);
    match.removeObserver(token);
    match.removeObserver(&second, "score.length");
    match.setScore("4:0");
    EXPECT_EQ(secondCalls, 3);
    EXPECT_EQ(nestedCalls, 3);
    EXPECT_EQ(match.observationCount(), 0u);
}
