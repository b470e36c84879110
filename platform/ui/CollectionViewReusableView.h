#pragma once
#include <string>

#include "platform/ui/View.h"

namespace ui {

// A view a collection view shows for an item or a header/footer and reuses
// by identifier; prepareForReuse runs before it is handed out again.
class CollectionViewReusableView : public View {
public:
    CollectionViewReusableView() = default;
    explicit CollectionViewReusableView(std::string reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }
    virtual void prepareForReuse() {}

private:
    std::string reuseIdentifier_;
};

}  // namespace ui
