// WNUtitiesMethod's picture helpers: blur, scaling and drawing views.
#include <cmath>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/BoxBlur.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kShareJpegQuality = 0.8;

// The image drawn into a picture of exactly this many points, one pixel a point.
std::shared_ptr<ui::Image> redrawn(const ui::Image& image, ui::Size size) {
    ui::GraphicsContext context(size, 1);
    context.drawImage(image, {{0, 0}, size}, ui::Color::blackColor());
    return ui::Image::fromBitmap(context.bitmap());
}

}  // namespace

std::shared_ptr<ui::Image> WNUtitiesMethod::blurryImage(const std::shared_ptr<ui::Image>& image, double level) {
    auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap) return nullptr;
    int percent = level < 0 || level > 1 ? 50 : static_cast<int>(level * 100);
    int boxSize = percent - percent % 2 - 1;
    return ui::Image::fromBitmap(ui::BoxBlur::apply(*bitmap, boxSize), image->scale());
}

std::string WNUtitiesMethod::dataWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size) {
    if (!image || !image->bitmap() || size.width < 1 || size.height < 1) return {};
    auto scaled = redrawn(*image, size);
    return scaled ? scaled->jpegData(kShareJpegQuality) : std::string();
}

std::shared_ptr<ui::Image> WNUtitiesMethod::imageCompressForWidth(const std::shared_ptr<ui::Image>& image,
                                                                  double targetWidth) {
    if (!image || !image->bitmap() || image->size().width <= 0 || targetWidth < 1) return nullptr;
    double height = std::round(image->size().height * targetWidth / image->size().width);
    return redrawn(*image, {targetWidth, std::max(height, 1.0)});
}

std::shared_ptr<ui::Image> WNUtitiesMethod::imageFromView(ui::View& view) {
    return ui::ViewRenderer::imageOfView(view, {.scale = ui::Screen::main().scale(), .opaque = view.isOpaque()});
}

std::shared_ptr<ui::Image> WNUtitiesMethod::getScreenShot() {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return nullptr;
    return ui::ViewRenderer::imageOfView(*window, {.scale = 1});
}
