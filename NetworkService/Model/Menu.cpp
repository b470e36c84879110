#include "NetworkService/Model/Menu.h"

#include "platform/json/JsonModel.h"

void Menu::describeJson(jsonmodel::Mapping<Menu>& mapping) {
    mapping.map(&Menu::name, "name")
        .map(&Menu::index, "index")
        .map(&Menu::resourceType, "resourceType")
        .map(&Menu::level, "level")
        .map(&Menu::isNew, "isNew")
        .map(&Menu::isHot, "isHot")
        .map(&Menu::resourceId, "resourceId");
}

std::vector<Menu> Menu::arrayFromJson(const nlohmann::json& rows) { return jsonmodel::arrayFromJson<Menu>(rows); }
