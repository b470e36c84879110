#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"

std::string QMMediaStreamTypeName(QMMediaStreamType type) {
    switch (type) {
        case QMMediaStreamTypeVOD: return "VOD";
        case QMMediaStreamTypeLive: return "LIVE";
        case QMMediaStreamTypeStation: return "STATION";
        default: return "N/A";
    }
}
