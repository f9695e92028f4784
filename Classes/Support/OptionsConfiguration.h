#pragma once

#include "Object.h"
#include "RefPtr.h"

#include <cstdint>

class PlistDictionary;

// The player's thirteen choices, kept in the plain property list
// "options.plist" in the documents folder, which starts as a copy of the
// bundle's. Read once at creation; setters change memory only until
// writeOptionsConfigurationToFile().
class OptionsConfiguration : public Object {
public:
    // Autoreleased, initialised.
    static OptionsConfiguration* create();

    // Copies the bundle's file on a first run, then loads it.
    bool init();
    // The bundle's "options.plist" copied into the documents folder when it
    // has none, or when the one there does not parse (that one is moved
    // aside first, with its bytes).
    void createEditableCopyOfOptionsConfigIfNeeded();
    // Every field from its key (a missing key reads 0 or false); reads the
    // bundle's file directly when the documents folder's cannot be read.
    // Fails the assertion "Failed to creates writable options plist file with
    // message '...'." when neither can.
    void loadOptionsSettings();
    // Every field back into optionsDict under its key, then the whole
    // dictionary (keys beyond the thirteen included) written atomically.
    bool writeOptionsConfigurationToFile();

    PlistDictionary* optionsDict() const { return optionsDict_; }
    void setOptionsDict(PlistDictionary* dict);

    float accelerometerSensitivity() const { return accelerometerSensitivity_; }
    void setAccelerometerSensitivity(float v) { accelerometerSensitivity_ = v; }
    float cameraMaxZoom() const { return cameraMaxZoom_; }
    void setCameraMaxZoom(float v) { cameraMaxZoom_ = v; }
    // Held within 0..1.
    float soundEffectsVolumeLevel() const { return soundEffectsVolumeLevel_; }
    void setSoundEffectsVolumeLevel(float v);
    bool isPlayGhostRider() const { return isPlayGhostRider_; }
    void setIsPlayGhostRider(bool v) { isPlayGhostRider_ = v; }
    bool isAccelerometerEnabled() const { return isAccelerometerEnabled_; }
    void setIsAccelerometerEnabled(bool v) { isAccelerometerEnabled_ = v; }
    bool isHorizontalSliderEnabled() const { return isHorizontalSliderEnabled_; }
    void setIsHorizontalSliderEnabled(bool v) { isHorizontalSliderEnabled_ = v; }
    bool isVerticalSliderEnabled() const { return isVerticalSliderEnabled_; }
    void setIsVerticalSliderEnabled(bool v) { isVerticalSliderEnabled_ = v; }
    bool isMuteAll() const { return isMuteAll_; }
    void setIsMuteAll(bool v) { isMuteAll_ = v; }
    bool isPlayBackgroundMusic() const { return isPlayBackgroundMusic_; }
    void setIsPlayBackgroundMusic(bool v) { isPlayBackgroundMusic_ = v; }
    bool isFirstTimeRunning() const { return isFirstTimeRunning_; }
    void setIsFirstTimeRunning(bool v) { isFirstTimeRunning_ = v; }
    uint32_t computerSkillLevel() const { return computerSkillLevel_; }
    void setComputerSkillLevel(uint32_t v) { computerSkillLevel_ = v; }
    int32_t hudPedalType() const { return hudPedalType_; }
    void setHudPedalType(int32_t v) { hudPedalType_ = v; }
    bool isMusicOn() const { return isMusicOn_; }
    void setIsMusicOn(bool v) { isMusicOn_ = v; }

private:
    RefPtr<PlistDictionary> optionsDict_;
    float accelerometerSensitivity_ = 0;
    float cameraMaxZoom_ = 0;
    float soundEffectsVolumeLevel_ = 0;
    bool isPlayGhostRider_ = false;
    bool isAccelerometerEnabled_ = false;
    bool isHorizontalSliderEnabled_ = false;
    bool isVerticalSliderEnabled_ = false;
    bool isMuteAll_ = false;
    bool isPlayBackgroundMusic_ = false;
    bool isFirstTimeRunning_ = false;
    uint32_t computerSkillLevel_ = 0;
    int32_t hudPedalType_ = 0;
    bool isMusicOn_ = false;
};
