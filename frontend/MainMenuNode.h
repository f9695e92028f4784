#pragma once

#include "CCLayer.h"
#include "RefPtr.h"

class CCScene;
class SoundMenuItem;

// The hub every front-end scene returns to: the gradient and picture, five
// stacked buttons (play, build track, two players, options, the maker's
// page), the dashboard button and the menu music, played once per entry.
// Building it clears the two-player roles.
class MainMenuNode : public CCLayer {
public:
    static CCScene* scene();
    bool init() override;
    void onEnter() override;

    void initBackground();
    void initMenu();
    // Starts nothing: the music starts when the menu is entered.
    void initBackgroundMusic() {}
    void playMenuMusic();
    void setMenuButtonsEnabled(bool enabled) { isMenuActive_ = enabled; }
    bool isMenuActive() const { return isMenuActive_; }

    // Button callbacks (the sender is the pressed item).
    void playCallback(Object* sender);
    void buildTrackCallback(Object* sender);
    void multiPlayerCallback(Object* sender);
    void optionsCallback(Object* sender);
    void plexaCB(Object* sender);
    void tolvaneInfoCallback(Object* sender);
    // Callbacks no button uses.
    void rebootCallback(Object* sender);
    void musicCallback(Object* sender);
    void instructionsCallback(Object* sender);
    void highScoresCallback(Object* sender);
    void imagesLoaded(float) {}

    SoundMenuItem* btnPlay() const { return btnPlay_; }
    SoundMenuItem* btnOptions() const { return btnOptions_; }
    SoundMenuItem* btnMultiPlayer() const { return btnMultiPlayer_; }
    SoundMenuItem* btnBuildTrack() const { return btnBuildTrack_; }
    SoundMenuItem* btnTolvaneInfo() const { return btnTolvaneInfo_; }
    bool isIPAD() const { return isIPAD_; }

private:
    RefPtr<SoundMenuItem> btnPlay_;
    RefPtr<SoundMenuItem> btnOptions_;
    RefPtr<SoundMenuItem> btnMultiPlayer_;
    RefPtr<SoundMenuItem> btnBuildTrack_;
    RefPtr<SoundMenuItem> btnTolvaneInfo_;
    bool isIPAD_ = false;
    bool isMenuActive_ = false;
};
