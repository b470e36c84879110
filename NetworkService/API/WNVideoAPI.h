#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class Video;

// The paged videos of one topic (programId). Every page's rows are appended
// as they come; the offline path is the base one (nothing stored is served).
class WNVideoAPI : public WNRequest {
public:
    std::string programId;

    void setProgramId(std::string id) { programId = std::move(id); }

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    std::vector<std::shared_ptr<Video>> videos() const;
};
