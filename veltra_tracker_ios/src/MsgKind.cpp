#include "veltra_tracker_ios/src/MsgKind.h"

namespace veltra::MsgKinds {

const MsgKind Env{"EnvMsg", 3, "EnvironmentRequest", nullptr};
const MsgKind App{"AppMsg", 4, "AppRequest", "%s:appmsg:%s"};
const MsgKind Event{"EventMsg", 5, "EventRequest", "%s:evtmsg:%s"};
const MsgKind VideoPlay{"VideoPlayMsg", 6, "VideoPlayRequest", "%s:vpmsg:%s"};
const MsgKind MusicPlay{"MusicPlayMsg", 7, "MusicPlayRequest", "%s:mpmsg:%s"};
const MsgKind Widget{"WidgetMsg", 8, "WidgetRequest", "%s:wdgmsg:%s"};

const MsgKind& byFolderIndex(int index) {
    static const MsgKind* const kinds[kFolderCount] = {&Env, &App, &Event, &VideoPlay, &MusicPlay, &Widget};
    return *kinds[index];
}

}  // namespace veltra::MsgKinds
