#pragma once
#include <memory>

#include "platform/ui/CollectionViewReusableView.h"

namespace ui {

// One item of a collection view; subclasses put their views in contentView.
class CollectionViewCell : public CollectionViewReusableView {
public:
    explicit CollectionViewCell(std::string reuseIdentifier = {});

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    void layoutSubviews() override;
    void describe(std::vector<std::string>& words) const override;

private:
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
