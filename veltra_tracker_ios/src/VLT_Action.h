#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/records/Action.h"

// One recorded step as the player kit sees it.
class VLT_Action {
public:
    // A new step named name, stamped now.
    explicit VLT_Action(veltra::TextArg name);
    explicit VLT_Action(std::shared_ptr<veltra::Action> designated);

    // One wrapper per step, each over its own copy: a report empties the
    // record's steps, and a wrapper must outlive that.
    static std::vector<VLT_Action> snapshots(const std::vector<veltra::Action>& acts);

    int64_t getTime() const;
    std::string getAction() const;
    void setDes(veltra::TextArg des);
    std::string getDes() const;
    // Kept only when the key is new.
    void addProp(veltra::TextArg key, veltra::TextArg value);
    veltra::PropMap getProps() const;

    veltra::Action* mpact() const { return mpact_.get(); }
    void setMpact(std::shared_ptr<veltra::Action> designated) { mpact_ = std::move(designated); }

private:
    std::shared_ptr<veltra::Action> mpact_;
};
