#pragma once

namespace ui {
class Button;
}
class QMMediaPlayerPlaybackControlPanel;

// What the playback panel reports as the user acts, on the main thread.
class QMMediaPlayerControlDelegate {
public:
    virtual ~QMMediaPlayerControlDelegate() = default;
    // The play/pause toggle turned to playing; no button when the replay mask asked.
    virtual void playbackControlDidTapPlay(QMMediaPlayerPlaybackControlPanel& panel, ui::Button* button) = 0;
    virtual void playbackControlDidTapPause(QMMediaPlayerPlaybackControlPanel& panel, ui::Button* button) = 0;
    // Mode 0 is full screen, the only one the panel asks for.
    virtual void playbackControlDidSelectPresentationMode(QMMediaPlayerPlaybackControlPanel& panel, long mode) = 0;
    virtual void playbackControlDidTapVolume(QMMediaPlayerPlaybackControlPanel& panel, ui::Button& button) = 0;
    // The played share of the video to go to, 0...1.
    virtual void playbackControlDidScrubToPosition(QMMediaPlayerPlaybackControlPanel& panel, float position) = 0;
    // Seconds behind the live edge to go to; 0 is live.
    virtual void playbackControlDidTimeShiftToPosition(QMMediaPlayerPlaybackControlPanel& panel, float seconds) = 0;
    virtual void playbackControlScrubbing(QMMediaPlayerPlaybackControlPanel& panel) = 0;
    virtual void playbackControlEndScrubbing(QMMediaPlayerPlaybackControlPanel& panel) = 0;
    virtual void playbackControlPanelDidTapOnStreamListHDButton(QMMediaPlayerPlaybackControlPanel& panel,
                                                                ui::Button& button) = 0;
    virtual void playbackControlPanelDidTapOnExcerptsHDButton(QMMediaPlayerPlaybackControlPanel& panel,
                                                              ui::Button& button) = 0;
    // true: bullet comments on.
    virtual void playbackControlDidChangeSwitchValue(QMMediaPlayerPlaybackControlPanel& panel, bool on) = 0;
};
