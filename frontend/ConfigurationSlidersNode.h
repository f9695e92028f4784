#pragma once

#include "CCNode.h"
#include "RefPtr.h"

class GameAppDelegate;
class SliderControl;

// The options screen's three sliders (tilt sensitivity, sound-effects
// volume, camera zoom limit), each with a title and "(min)" and "(max)" at
// its bar's ends, and the dashboard button. Every drawn frame copies a slider's value
// into the options record when it differs; the sound slider also sets the
// effects volume at once.
class ConfigurationSlidersNode : public CCNode {
public:
    static ConfigurationSlidersNode* nodeWithPosition(CGPoint position);
    bool initWithPosition(CGPoint position);
    // Each slider glides to its option's value.
    void initalizeSliders();
    // The point is not used: the position comes from the "Options" section.
    void initPlexaButtonWithPosition(CGPoint position);
    void plexaCB(Object* sender);
    void draw() override;

    SliderControl* accelSensitivitySlider() const { return accelSensitivitySlider_; }
    void setAccelSensitivitySlider(SliderControl* s);
    SliderControl* soundEffectsSlider() const { return soundEffectsSlider_; }
    void setSoundEffectsSlider(SliderControl* s);
    SliderControl* cameraMaxZoomSlider() const { return cameraMaxZoomSlider_; }
    void setCameraMaxZoomSlider(SliderControl* s);

    // The ends of each slider, left and right over its bar, at the row
    // titles' scale of the outlined bitmap font (small letters about 9
    // points tall with their outline).
    static constexpr const char* kMinText = "(min)";
    static constexpr const char* kMaxText = "(max)";
    static constexpr float kEndsScale = 0.5f;

private:
    RefPtr<SliderControl> accelSensitivitySlider_;
    RefPtr<SliderControl> soundEffectsSlider_;
    RefPtr<SliderControl> cameraMaxZoomSlider_;
    GameAppDelegate* appDelegate_ = nullptr;  // not retained
};
