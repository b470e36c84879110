#include "apps/demo-service/FixtureHandler.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "apps/demo-service/DataFiles.h"

namespace demo {

FixtureHandler::FixtureHandler(const std::filesystem::path& dataDir) {
    auto index = nlohmann::json::parse(DataFiles::readWhole(dataDir / "routes.json"), nullptr, false);
    if (index.is_discarded() || !index.contains("routes") || !index["routes"].is_array())
        throw std::runtime_error("routes.json: expected an object with a \"routes\" array");
    for (const auto& entry : index["routes"]) {
        if (!entry.is_object() || !entry.contains("path") || !entry.contains("file"))
            throw std::runtime_error("routes.json: every route needs \"path\" and \"file\"");
        Route route;
        route.path = entry["path"].get<std::string>();
        route.status = entry.value("status", 200);
        const nlohmann::json query = entry.value("query", nlohmann::json::object());
        for (const auto& [name, value] : query.items())
            route.query[name] = value.is_string() ? value.get<std::string>() : value.dump();
        const std::string file = entry["file"].get<std::string>();
        route.body = DataFiles::readWhole(DataFiles::inside(dataDir, file, "fixture"));
        if (nlohmann::json::parse(route.body, nullptr, false).is_discarded())
            throw std::runtime_error("fixture is not JSON: " + file);
        routes_.push_back(std::move(route));
    }
}

std::optional<DemoResponse> FixtureHandler::handle(const DemoRequest& request) {
    if (request.method != "GET" && request.method != "POST") return std::nullopt;
    const Route* best = nullptr;
    for (const Route& route : routes_) {
        if (route.path != request.path) continue;
        bool matches = true;
        for (const auto& [name, value] : route.query)
            if (request.queryValue(name) != value) matches = false;
        if (matches && (!best || route.query.size() > best->query.size())) best = &route;
    }
    if (!best) return std::nullopt;
    return DemoResponse{best->status, "application/json; charset=utf-8", best->body};
}

}  // namespace demo
