#include "OptionsConfiguration.h"

#include "Assert.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "Plist.h"

#include <algorithm>

namespace {

const char* const kOptionsFile = "options.plist";
// The recorded rivals' speed: 0, 1 or 2 (a file in the documents folder, so
// outside input like the configuration).
constexpr ConfigRange kComputerSkillLevel{"options.plist/computerSkillLevel", 0, 2, 1};
// Tilt sensitivity and how far the race camera may zoom out: the options
// screen's sliders set them from 0 to 1, so a value outside is refused and
// the shipped 0.5 used (a zoom of 50 would shrink the track to a speck).
constexpr ConfigRealRange kAccelerometerSensitivity{"options.plist/accelerometerSensitivity", 0, 1, 0.5};
constexpr ConfigRealRange kCameraMaxZoom{"options.plist/cameraMaxZoom", 0, 1, 0.5};

float clampVolume(float v)
{
    return std::clamp(v, 0.0f, 1.0f);  // NaN never arrives: the reader gives 0
}

}  // namespace

OptionsConfiguration* OptionsConfiguration::create()
{
    // In the pool before init, which may fail an assertion.
    auto* options = autoreleased(new OptionsConfiguration);
    return options->init() ? options : nullptr;
}

bool OptionsConfiguration::init()
{
    createEditableCopyOfOptionsConfigIfNeeded();
    loadOptionsSettings();
    return true;
}

void OptionsConfiguration::setOptionsDict(PlistDictionary* dict) { optionsDict_ = dict; }

void OptionsConfiguration::setSoundEffectsVolumeLevel(float v) { soundEffectsVolumeLevel_ = clampVolume(v); }

void OptionsConfiguration::createEditableCopyOfOptionsConfigIfNeeded()
{
    if (EncryptedFileManager::doesFileExistInDocuments(kOptionsFile)) {
        if (EncryptedFileManager::loadPlistFromDocuments(kOptionsFile)) return;
        // The player's file no longer parses: keep it aside, start again from
        // the bundle's. (One over its size cap was moved aside by the read.)
        if (!EncryptedFileManager::moveDamagedFileAside(kOptionsFile) &&
            EncryptedFileManager::doesFileExistInDocuments(kOptionsFile))
            return;
    }
    if (!EncryptedFileManager::copyFileFromResourcesToDocuments(kOptionsFile))
        CCLog("options: cannot copy %s into the documents folder; reading the bundle's", kOptionsFile);
}

void OptionsConfiguration::loadOptionsSettings()
{
    PlistDictionary* dict = EncryptedFileManager::loadPlistFromDocuments(kOptionsFile);
    if (!dict) dict = EncryptedFileManager::loadPlistFromResourceBundle(kOptionsFile);
    CCAssert(dict, "Failed to creates writable options plist file with message '%s'.",
             "neither the documents folder's nor the bundle's options.plist can be read");
    optionsDict_ = dict;
    // A missing key reads 0 or false; a volume that is not finite reads 0.
    accelerometerSensitivity_ = cfgBoundedReal(dict, kAccelerometerSensitivity);
    cameraMaxZoom_ = cfgBoundedReal(dict, kCameraMaxZoom);
    soundEffectsVolumeLevel_ = clampVolume(cfgFloat(dict, "soundEffectsVolume"));
    isPlayGhostRider_ = cfgBool(dict, "isPlayGhostRider");
    isAccelerometerEnabled_ = cfgBool(dict, "isAccelerometerEnabled");
    isHorizontalSliderEnabled_ = cfgBool(dict, "isHorizontalSliderEnabled");
    isVerticalSliderEnabled_ = cfgBool(dict, "isVerticalSliderEnabled");
    isMuteAll_ = cfgBool(dict, "isMuteAll");
    isPlayBackgroundMusic_ = cfgBool(dict, "isPlayBackgroundMusic");
    isFirstTimeRunning_ = cfgBool(dict, "isFirstTimeRunning");
    computerSkillLevel_ = unsigned(cfgBounded(dict, kComputerSkillLevel));
    hudPedalType_ = cfgInt(dict, "hudPedalType");
    isMusicOn_ = cfgBool(dict, "isMusicOn");
}

bool OptionsConfiguration::writeOptionsConfigurationToFile()
{
    if (!optionsDict_) return false;
    PlistDictionary* d = optionsDict_;
    d->setReal(accelerometerSensitivity_, "accelerometerSensitivity");
    d->setReal(cameraMaxZoom_, "cameraMaxZoom");
    d->setReal(soundEffectsVolumeLevel_, "soundEffectsVolume");
    d->setBool(isPlayGhostRider_, "isPlayGhostRider");
    d->setBool(isAccelerometerEnabled_, "isAccelerometerEnabled");
    d->setBool(isHorizontalSliderEnabled_, "isHorizontalSliderEnabled");
    d->setBool(isVerticalSliderEnabled_, "isVerticalSliderEnabled");
    d->setBool(isMuteAll_, "isMuteAll");
    d->setBool(isPlayBackgroundMusic_, "isPlayBackgroundMusic");
    d->setBool(isFirstTimeRunning_, "isFirstTimeRunning");
    d->setInteger(computerSkillLevel_, "computerSkillLevel");
    d->setInteger(hudPedalType_, "hudPedalType");
    d->setBool(isMusicOn_, "isMusicOn");
    auto data = EncryptedFileManager::dictionaryToData(d);
    if (!data || !EncryptedFileManager::writeData(*data, kOptionsFile)) {
        CCLog("options: cannot write %s", kOptionsFile);
        return false;
    }
    return true;
}
