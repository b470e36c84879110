#pragma once
#include <memory>

class QMMediaEpisodePickerView;
class QMMediaPlayRequest;

// Told which video the user picked in the episode list.
class QMMediaEpisodePickerViewDelegate {
public:
    virtual ~QMMediaEpisodePickerViewDelegate() = default;
    virtual void episodePickerViewDidSelectWithPlayRequest(QMMediaEpisodePickerView& picker,
                                                           const std::shared_ptr<QMMediaPlayRequest>& request) = 0;
};
