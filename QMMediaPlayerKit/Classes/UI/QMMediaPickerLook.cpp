#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

void QMMediaDrawPatternBackground(ui::GraphicsContext& context, const std::string& imageName, const ui::Rect& area) {
    auto image = ui::Image::named(imageName);
    if (!image || !image->hasFile()) return;
    const ui::Size tile = image->size();
    if (tile.width <= 0 || tile.height <= 0) return;
    context.save();
    context.clipToRoundedRect(area, 0);
    for (double y = area.minY(); y < area.maxY(); y += tile.height)
        for (double x = area.minX(); x < area.maxX(); x += tile.width)
            context.drawImage(*image, {{x, y}, tile}, ui::Color::clearColor());
    context.restore();
}

std::shared_ptr<ui::View> QMMediaMakeSeparatorLine() {
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("ffffff", 0.21));
    return line;
}

std::shared_ptr<ui::TableView> QMMediaMakePickerTable(ui::TableViewDataSource& dataSource,
                                                      ui::TableViewDelegate& delegate, bool showsScrollIndicator) {
    auto table = std::make_shared<ui::TableView>();
    table->setBackgroundColor(ui::Color::clearColor());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(showsScrollIndicator);
    table->setDataSource(&dataSource);
    table->setDelegate(&delegate);
    return table;
}
