#pragma once
#include <any>
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The base of the picture-and-name list cells: a name label and a picture
// with the application's selected look (accent name, thin accent border).
// The list pages switch the look with selectRowAtIndexPath /
// deselectRowAtIndexPath; the table's own selection does not change it.
// Subclasses place both views and load the picture.
class WNBaseSelectCell : public ui::TableViewCell {
public:
    WNBaseSelectCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~WNBaseSelectCell() override;

    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& pictureView() const { return pictureView_; }

    virtual void selectRowAtIndexPath();
    virtual void deselectRowAtIndexPath();
    void asynchronousLoadPicture(const std::any& object) { loadPicture(object); }
    virtual void loadPicture(const std::any& object) {}

    static ui::Color selectedColor();
    static ui::Color nameColor();

private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> pictureView_;
};
