#pragma once
#include <any>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace ui {
class View;
}

// One bullet comment: the text and how it is drawn, plus what the caller
// carries along. Every bullet flies for its overlay's bulletDuration, so
// duration and bulletItem are the caller's alone.
class PXBulletModel {
public:
    virtual ~PXBulletModel() = default;

    std::string message;
    ui::Color textColor = ui::Color::blackColor();
    ui::Font font = ui::Font::systemFont(18);
    double duration = 0;  // seconds
    std::any model;
    std::shared_ptr<ui::View> bulletItem;
};
