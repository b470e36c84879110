#include "NetworkService/Model/WNDataModel.h"

#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/coredata/Model.h"

std::shared_ptr<coredata::Model> WNDataModel::make() {
    auto model = std::make_shared<coredata::Model>(kVersion);
    UserInfo::describe(*model);
    MenuItem::describe(*model);
    return model;
}
