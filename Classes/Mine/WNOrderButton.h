#pragma once
#include <memory>
#include <string>

#include "platform/ui/Button.h"

// A row of the Mine menu: its name right-aligned up to just past the
// centre, its count in smaller type after it; turquoise while selected.
class WNOrderButton : public ui::Button {
public:
    WNOrderButton();

    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    const std::string& count() const { return count_; }
    void setCount(const std::string& count);
    const std::shared_ptr<ui::Label>& nameLabel();
    const std::shared_ptr<ui::Label>& countLabel();

    void setSelected(bool selected) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNOrderButton"; }

private:
    std::string name_;
    std::string count_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> countLabel_;
};
