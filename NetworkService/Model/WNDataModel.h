#pragma once
#include <memory>

namespace coredata {
class Model;
}

// The application's one store model: every entity of every feature.
class WNDataModel {
public:
    // 2: album images are AlbumInfo rows (older stores are converted).
    static constexpr int kVersion = 2;
    static std::shared_ptr<coredata::Model> make();
};
