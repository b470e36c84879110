#include "apps/demo-service/PictureHandler.h"

#include <stdexcept>

#include "apps/demo-service/DataFiles.h"

namespace demo {

namespace {

const char* contentTypeOf(const std::filesystem::path& file) {
    auto extension = file.extension();
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    return nullptr;
}

DemoResponse notFound() { return DemoResponse{404, "text/plain; charset=utf-8", "no such picture\n"}; }

}  // namespace

PictureHandler::PictureHandler(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<DemoResponse> PictureHandler::handle(const DemoRequest& request) {
    if (request.path.rfind(kPathPrefix, 0) != 0) return std::nullopt;
    if (request.method != "GET" && request.method != "HEAD") return notFound();
    const std::string name = request.path.substr(std::string(kPathPrefix).size());
    try {
        auto file = DataFiles::inside(folder_, name, "picture");
        // A size variant ("teams/501/11_100_100.png") is the picture itself ("teams/501.png").
        std::filesystem::path relative(name);
        if (!std::filesystem::exists(file) && relative.has_parent_path())
            file =
                DataFiles::inside(folder_, relative.parent_path().string() + relative.extension().string(), "picture");
        const char* type = contentTypeOf(file);
        if (!type || !std::filesystem::is_regular_file(file)) return notFound();
        DemoResponse response{200, type, DataFiles::readWhole(file)};
        response.headers = {{"Cache-Control", "max-age=86400"}};
        return response;
    } catch (const std::runtime_error&) {
        return notFound();
    }
}

}  // namespace demo
