#pragma once

#include "CCLayer.h"
#include "PlistDictionary.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <cstdint>
#include <map>
#include <string>

class CCScene;
class ConfigurationSlidersNode;
class SoundMenuItem;

// The options screen: configured groups of buttons (control type, ghost,
// music, computer skill), each press written into the options record at
// once, and the three sliders. Opened from the main menu it fades back
// there; pushed over a paused race it pops itself and makes the race reload
// its rivals and ghost. Leaving writes the options file.
class OptionsNode : public CCLayer {
public:
    static CCScene* scene();
    static CCScene* sceneWhileGameIsRunning();
    bool init() override;
    bool initWhileGameIsRunning();
    void setupOptionsNode();
    void initGradient();
    void initBackButton();
    void initOptionsSliderControls();
    void initButtonGroupBoxes();
    void onExit() override;

    void buttonGroupCallback(Object* sender);
    // The back arrow; the first tap leaves, any later one does nothing.
    void menuCB(Object* sender);

    void playMusic();
    // 1 to 17: "race<n>.m4v" looping; any other number plays nothing.
    void playMusicLoopNumber(unsigned n);
    void stopMusicLoop();
    // The hand-drum cycle, every 5 s (nothing starts it).
    void playMenuMusic();
    void playMenuMusicAgain(float dt);
    void musicCallback(Object* sender);

    ConfigurationSlidersNode* configSliders() const { return configSliders_; }
    bool isPlayerPlayingGame() const { return isPlayerPlayingGame_; }
    bool isPlayingMusicLoop() const { return isPlayingMusicLoop_; }
    // Group name -> button name -> button.
    SoundMenuItem* buttonInGroup(const std::string& group, const std::string& name) const;
    const std::map<std::string, std::map<std::string, RefPtr<SoundMenuItem>>>& buttonGroups() const
    {
        return buttonGroups_;
    }

private:
    // Disabled (so it cannot be pressed again) and coloured as chosen.
    void markButton(SoundMenuItem* item);
    void markButton(const std::string& group, const std::string& name);
    // What the named button writes into the options.
    void applyChoice(const std::string& name);

    RefPtr<ConfigurationSlidersNode> configSliders_;
    bool isPlayerPlayingGame_ = false;
    // The back arrow has asked for the scene to change.
    bool isLeaving_ = false;
    // Group names in file order, each with its buttons by name.
    std::map<std::string, std::map<std::string, RefPtr<SoundMenuItem>>> buttonGroups_;
    std::vector<std::string> groupOrder_;
    ccColor3B buttonHighlighted_{255, 255, 255};
    ccColor3B buttonNotHighlighted_{255, 255, 255};
    bool isPlayingMusicLoop_ = false;
    unsigned backgroundMusicIndex_ = 0;
};
