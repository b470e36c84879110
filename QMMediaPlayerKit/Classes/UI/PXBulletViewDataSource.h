#pragma once
#include <memory>

class PXBulletModel;
class PXBulletView;

namespace ui {
class View;
}

// Supplies the view that flies for each bullet; without one the overlay
// draws the bullet as an outlined label.
class PXBulletViewDataSource {
public:
    enum class Operation { ItemForModel };

    virtual ~PXBulletViewDataSource() = default;
    // False for an operation the data source leaves out.
    virtual bool respondsTo(Operation) const { return true; }
    virtual std::shared_ptr<ui::View> bulletView(PXBulletView&, const std::shared_ptr<PXBulletModel>&) {
        return nullptr;
    }
};
