#include "NetworkService/Model/WNDataModel.h"

#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/AlbumMigrationPolicy.h"
#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/Player.h"
#include "NetworkService/Model/Rank.h"
#include "NetworkService/Model/Squads.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/Video.h"
#include "platform/coredata/Model.h"

std::shared_ptr<coredata::Model> WNDataModel::make() {
    auto model = std::make_shared<coredata::Model>(kVersion);
    UserInfo::describe(*model);
    MenuItem::describe(*model);
    Team::describe(*model);
    LiveInfo::describe(*model);
    Match::describe(*model);
    News::describe(*model);
    AlbumInfo::describe(*model);
    Competition::describe(*model);
    Rank::describe(*model);
    Player::describe(*model);
    Squads::describe(*model);
    Video::describe(*model);
    Topic::describe(*model);
    TopicDetail::describe(*model);
    AlbumMigrationPolicy::addTo(*model);
    return model;
}
