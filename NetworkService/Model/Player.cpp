#include "NetworkService/Model/Player.h"

#include "NetworkService/Helpers/WNImagePath.h"
#include "platform/coredata/Model.h"

void Player::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("playerId", AttributeType::Integer).mappedTo({"id"});
    for (const char* name : {"name", "position", "imageUrl", "gameFType", "birthday", "city", "nationality"})
        entity.addAttribute(name, AttributeType::String);
    for (const char* name : {"number", "squadOrder", "gender", "height", "weight"})
        entity.addAttribute(name, AttributeType::Integer);
    entity.setPrimaryAttribute("playerId");
    entity.setClass<Player>();
}

void Player::didImport(const nlohmann::json&) {
    if (!isNil("imageUrl")) setValue("imageUrl", WNImagePath::sizedVariant(stringValue("imageUrl")));
}
