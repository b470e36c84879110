#pragma once

namespace ui {
class Button;
}
class QMMediaPlayerCaptionControlPanel;

// What the top bar reports: its taps and whether AirPlay devices are in reach.
class QMMediaPlayerCaptionControlPanelDelegate {
public:
    virtual ~QMMediaPlayerCaptionControlPanelDelegate() = default;
    virtual void playerCaptionControlPanelDidTapOnStreamListButton(QMMediaPlayerCaptionControlPanel& panel,
                                                                   ui::Button& button) = 0;
    virtual void playerCaptionControlPanelDidTapOnShareButton(QMMediaPlayerCaptionControlPanel& panel,
                                                              ui::Button& button) = 0;
    virtual void playerCaptionControlPanelDidTapOnExcerptsButton(QMMediaPlayerCaptionControlPanel& panel,
                                                                 ui::Button& button) = 0;
    virtual void playerCaptionControlPanelDidTapOnBufferButton(QMMediaPlayerCaptionControlPanel& panel,
                                                               ui::Button& button) = 0;
    virtual void playerCaptionControlPanelAirPlayIsDetected(QMMediaPlayerCaptionControlPanel& panel, bool detected) = 0;
    virtual void playerCaptionControlPanelDidTapOnBackToLiveButton(QMMediaPlayerCaptionControlPanel& panel,
                                                                   ui::Button& button) = 0;
};
