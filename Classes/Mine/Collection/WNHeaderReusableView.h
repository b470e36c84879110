#pragma once
#include <memory>
#include <string>

#include "platform/ui/CollectionViewReusableView.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class WNHeaderReusableViewDelegate {
public:
    virtual ~WNHeaderReusableViewDelegate() = default;
    // The delete (or, in edit mode, finish) button of the section's header.
    virtual void editButtonClickWithIndex(const ui::IndexPath& indexPath) = 0;
    // The clear button, shown in edit mode only.
    virtual void emptyButtonClickWithIndex(const ui::IndexPath& indexPath) = 0;
};

// A section header of the Mine tab's collection pages: a coloured bar, the
// section's name and count on the left, the delete/finish and the clear
// button on the right, all on one row at the header's bottom.
class WNHeaderReusableView : public ui::CollectionViewReusableView {
public:
    static constexpr const char* kIdentifier = "HeaderReusableViewIdentifier";
    // Page types: the name column fits "已结束" for reservations, "新闻" for favourites.
    static constexpr int kTypeReservations = 0;
    static constexpr int kTypeFavourites = 1;

    explicit WNHeaderReusableView(std::string reuseIdentifier = {});

    // The header's size for a section (the first stands lower on the page).
    static ui::Size headerSize(int section);

    ui::IndexPath indexPath;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Label> numberLabel;
    // Not owned: the page, which outlives its grid's headers.
    WNHeaderReusableViewDelegate* delegate = nullptr;
    std::shared_ptr<ui::View> lineLabel;
    std::shared_ptr<ui::Button> editButton;
    std::shared_ptr<ui::Button> emptyButton;

    // Places the row for the section and sizes the name for the page type.
    void loadComponentsFrame(const ui::IndexPath& indexPath, int type);
    // Edit mode: "完成" with the clear button; otherwise "删除" alone.
    void changeEditButtonTittle(bool edit);
    // An empty section's delete button looks disabled and ignores taps.
    void changeEditButtonEnabled(bool enabled);
    void editButtonClickOnHeader();
    void emptyButtonClickOnHeader();

private:
    void loadLine();
    void loadButton();
    void loadName();
    std::shared_ptr<ui::Button> makeButton(const std::string& title, double x);
};
