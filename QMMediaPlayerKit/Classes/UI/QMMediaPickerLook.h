#pragma once
#include <memory>
#include <string>

namespace ui {
class GraphicsContext;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class View;
struct Rect;
}  // namespace ui

// What the episode and quality lists share in their look.

// Tiles the named picture over the rectangle at its own size, as a pattern
// colour fills a view's background. A picture that is not in the bundle
// draws nothing.
void QMMediaDrawPatternBackground(ui::GraphicsContext& context, const std::string& imageName, const ui::Rect& area);

// A thin white line at 21% between rows; the caller gives it its frame.
std::shared_ptr<ui::View> QMMediaMakeSeparatorLine();

// A clear table without separators, answered by the picker.
std::shared_ptr<ui::TableView> QMMediaMakePickerTable(ui::TableViewDataSource& dataSource,
                                                      ui::TableViewDelegate& delegate, bool showsScrollIndicator);
