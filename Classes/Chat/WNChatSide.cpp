#include "Classes/Chat/WNChatSide.h"

#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/Numbers.h"

namespace WNChatSide {

long long campIdOf(const UserInfo* user) {
    if (!user) return 0;
    auto text = user->text("campId");
    return text ? foundation::leadingIntegerFromText<long long>(*text).value_or(0) : 0;
}

bool hasTeams(const Match* match) { return match && !match->teams().empty(); }

Side sideOf(const Match* match, const UserInfo* user) {
    const long long camp = campIdOf(user);
    if (!hasTeams(match) || camp == 0) return None;
    if (camp == match->leftTeamId()) return Left;
    if (camp == match->rightTeamId()) return Right;
    return None;
}

}  // namespace WNChatSide
