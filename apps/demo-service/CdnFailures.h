#pragma once
#include <array>
#include <optional>
#include <string>

namespace demo {

// Failures the CDN side shows on command, so the engine's time-outs, retries
// and fall-backs can be tried: per kind of request, a mode and how many more
// requests it applies to.
class CdnFailures {
public:
    enum class Target { Scheduler, Checksum, Playlist, Segments };
    enum class Mode {
        Ok,
        Fail,     // 503 Service Unavailable
        Missing,  // 404 Not Found
        Invalid,  // 200 with a body that is not what was asked for
        Hang,     // no answer; the connection stays open for up to 30 s
    };
    static constexpr std::array<Target, 4> kTargets{Target::Scheduler, Target::Checksum, Target::Playlist,
                                                    Target::Segments};

    static std::optional<Target> targetNamed(const std::string& name);
    static std::optional<Mode> modeNamed(const std::string& name);
    static std::string nameOf(Target target);
    static std::string nameOf(Mode mode);

    // count < 0: until set again; otherwise for the next count requests.
    void set(Target target, Mode mode, int count = -1);
    // The mode for one request of this kind; a counted failure is used up.
    Mode take(Target target);
    Mode current(Target target) const;
    int remaining(Target target) const;

private:
    struct Rule {
        Mode mode = Mode::Ok;
        int count = -1;
    };
    std::array<Rule, kTargets.size()> rules_{};
};

}  // namespace demo
