#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

// One quick phrase: its text in white, "#29c4c6" while touched or chosen.
class WNChatPhraseCell : public ui::TableViewCell {
public:
    static constexpr const char* kHighlightColour = "#29c4c6";

    explicit WNChatPhraseCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                              std::string reuseIdentifier = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::shared_ptr<ui::Label>& phraseLabel() const { return phraseLabel_; }
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNChatPhraseCell"; }

private:
    std::string title_;
    std::shared_ptr<ui::Label> phraseLabel_;
    std::shared_ptr<ui::View> separatorView_;
};
