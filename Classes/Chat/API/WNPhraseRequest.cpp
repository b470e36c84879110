#include "Classes/Chat/API/WNPhraseRequest.h"

#include <nlohmann/json.hpp>

#include "platform/net/ServiceHosts.h"

std::string WNPhraseRequest::baseUrl() const {
    return net::ServiceHosts::shared().get(net::ServiceHost::OpenInterface);
}

std::optional<WNRequest::Parameters> WNPhraseRequest::requestArgument() { return Parameters{{"type", gameId}}; }

bool WNPhraseRequest::validateData(const nlohmann::json& answer) const {
    if (!answer.is_object()) return false;
    auto code = answer.find("code");
    return code != answer.end() && code->is_number() && code->get<double>() == 2000;
}

nlohmann::json WNPhraseRequest::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = answer.value("data", nlohmann::json());
    std::vector<Row> phrases;
    if (data.is_array()) {
        for (const auto& entry : data)
            if (entry.is_object() && entry.contains("content")) phrases.emplace_back(entry["content"]);
    } else {
        phrases.emplace_back(data);
    }
    setResponseModel(std::move(phrases));
    notifySuccess();
    return data;
}
