#include "apps/demo-service/CdnFailures.h"

namespace demo {
namespace {

constexpr std::array<const char*, 4> kTargetNames{"scheduler", "checksum", "playlist", "segments"};
constexpr std::array<const char*, 5> kModeNames{"ok", "fail", "missing", "invalid", "hang"};

template <typename Enum, size_t N>
std::optional<Enum> lookUp(const std::array<const char*, N>& names, const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

std::optional<CdnFailures::Target> CdnFailures::targetNamed(const std::string& name) {
    return lookUp<Target>(kTargetNames, name);
}

std::optional<CdnFailures::Mode> CdnFailures::modeNamed(const std::string& name) {
    return lookUp<Mode>(kModeNames, name);
}

std::string CdnFailures::nameOf(Target target) { return kTargetNames[static_cast<size_t>(target)]; }

std::string CdnFailures::nameOf(Mode mode) { return kModeNames[static_cast<size_t>(mode)]; }

void CdnFailures::set(Target target, Mode mode, int count) {
    bool never = mode == Mode::Ok || count == 0;
    rules_[static_cast<size_t>(target)] = never ? Rule{} : Rule{mode, count};
}

CdnFailures::Mode CdnFailures::take(Target target) {
    Rule& rule = rules_[static_cast<size_t>(target)];
    Mode mode = rule.mode;
    if (rule.count > 0 && --rule.count == 0) rule = Rule{};
    return mode;
}

CdnFailures::Mode CdnFailures::current(Target target) const { return rules_[static_cast<size_t>(target)].mode; }

int CdnFailures::remaining(Target target) const { return rules_[static_cast<size_t>(target)].count; }

}  // namespace demo
