#pragma once
#include <memory>

namespace coredata { class Model; }

// The application's one store model: every entity of every feature.
class WNDataModel {
public:
    static constexpr int kVersion = 1;
    static std::shared_ptr<coredata::Model> make();
};
