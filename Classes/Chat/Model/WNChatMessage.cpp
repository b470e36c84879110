#include "Classes/Chat/Model/WNChatMessage.h"

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatFields.h"
#include "Classes/Chat/Model/WNChatUsers.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"

namespace {

double textHeight(const std::string& text, double fontSize, double width) {
    return WNUtitiesMethod::sizeForString(text, ui::Font::systemFont(fontSize), ui::Size{width, 1000}).height;
}

}  // namespace

std::shared_ptr<WNChatMessage> WNChatMessage::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto line = std::make_shared<WNChatMessage>();
    line->forhost = WNChatFields::text(object, "forhost");
    line->addtime = WNChatFields::text(object, "addtime");
    line->message = WNChatFields::text(object, "message");
    line->color = WNChatFields::text(object, "color");
    line->font = WNChatFields::text(object, "font");
    line->position = WNChatFields::text(object, "position");
    line->from = WNChatFields::text(object, "from");
    line->isNeedShowTime = WNChatFields::text(object, "isNeedShowTime");
    if (auto user = object.find("user"); user != object.end()) line->setUser(*user);
    return line;
}

std::shared_ptr<WNChatMessage> WNChatMessage::messageWithContent(const std::string& text) {
    auto line = std::make_shared<WNChatMessage>();
    line->message = text;
    line->user = UserManager::sharedInstance().userInfo();
    line->sendState_ = SendState::Sending;
    return line;
}

void WNChatMessage::setUser(const nlohmann::json& record) { user = WNChatUsers::importUser(record); }

void WNChatMessage::updateCellHeight() {
    std::string nickName = user ? user->text("nickName").value_or("") : std::string();
    double nameHeight = textHeight(nickName, 10, 200);
    cellHeight_ = nameHeight + 10 + 5 + (textHeight(message, 14, 200) + 18) + 10;
    double landWidth = foundation::Device::current().model == "iPad" ? 205 : 148;
    landCellHeight_ = textHeight(message, 14, landWidth) + 18 + 5;
}
