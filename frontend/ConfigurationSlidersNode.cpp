/*
 * Builds three slider rows and a button from configuration values, then keeps the sliders and the
 * options record in step. initWithPosition() lays out each row from one table, and
 * initalizeSliders() then starts each slider gliding to its stored option. From there draw()
 * polls: once a slider has settled, a value that differs from the record is written back. The
 * sliders must therefore exist before they are initialised, and the options record is the state
 * both directions share.
 */
#include "CCAction.h"
#include "ConfigurationSlidersNode.h"

#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "OptionsConfiguration.h"
#include "SimpleAudioEngine.h"
#include "SliderControl.h"
#include "SoundMenuItem.h"
#include "TabletLayout.h"

#include <tuple>

ConfigurationSlidersNode* ConfigurationSlidersNode::nodeWithPosition(CGPoint position)
{
    return made<ConfigurationSlidersNode>([&](ConfigurationSlidersNode* n) { return n->initWithPosition(position); });
}

void ConfigurationSlidersNode::setAccelSensitivitySlider(SliderControl* s) { accelSensitivitySlider_ = s; }
void ConfigurationSlidersNode::setSoundEffectsSlider(SliderControl* s) { soundEffectsSlider_ = s; }
void ConfigurationSlidersNode::setCameraMaxZoomSlider(SliderControl* s) { cameraMaxZoomSlider_ = s; }

bool ConfigurationSlidersNode::initWithPosition(CGPoint position)
{
    // A failed base init stops here, before children are added or members filled.
    if (!CCNode::init()) return false;
    appDelegate_ = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* config = appDelegate_ ? appDelegate_->optionsNodeConfig() : nullptr;
    struct Row {
        const char* titleKey;
        const char* name;
        float base;
        RefPtr<SliderControl>* slider;
    };
    // Each row carries the address of the member it fills, so one loop creates all three sliders.
    // The member, not the slider's name, decides which option is read and written: the row named
    // "Engine Sound Volume" fills cameraMaxZoomSlider_ and so drives cameraMaxZoom. On the phone
    // the rows sit 80 points apart.
    const Row rows[] = {{"auxilarySliderTitle", "Opacity", 205, &accelSensitivitySlider_},
                        {"soundEffectsVolumeTitle", "Sound Effects", 125, &soundEffectsSlider_},
                        {"cameraMaxZoomTitle", "Engine Sound Volume", 45, &cameraMaxZoomSlider_}};
    // The tablet's rows are twice the phone's, laid out from the tablet's
    // corner and spread over its window's height as the screen's button
    // groups are.
    const float s = tablet::scale();
    for (const Row& row : rows) {
        // On the phone the first row's base is simply position.y + 205. The spread applies only at
        // an enlarged scale, while the small offsets inside a row are multiplied by s: at s = 2
        // the title stands 110 above b instead of 55.
        const float rise = s != 1 ? tablet::spread(CGPointMake(0, row.base)).y : row.base;
        const float x = position.x + 45 * s, b = position.y + rise;
        if (CCLabelBMFont* title = frontend::chalkboardLabel(cfgString(config, row.titleKey), 0.5f * s)) {
            title->setAnchorPoint(CGPointZero);
            title->setPosition(CGPointMake(x, b + 55 * s));
            addChild(title, 10);
        }
        *row.slider = SliderControl::sliderWithPosition(CGPointMake(x, b), row.name);
        if (*row.slider) {
            // Enlarged from its lower left corner, where it is placed.
            if (s != 1) (*row.slider)->setAnchorPoint(CGPointZero);
            (*row.slider)->setScale(s);
            addChild(row.slider->get(), 0);
        }
        // The two ends, each over its end of the bar: one label padded with
        // spaces cannot reach the bar's far end in a proportional font, and
        // at its small scale (0.375) the letters were 5 points tall.
        const CCSprite* bar = *row.slider ? row.slider->get()->sliderBar() : nullptr;
        // contentSize() does not include the scale set on the slider, so it is applied here: a bar
        // 150 wide at s = 2 covers 300 points. Without a slider or a bar the width is 0 and both
        // end labels meet at x.
        const float barWidth = bar ? bar->contentSize().width * s : 0;
        // The anchors keep both labels within the bar: "(min)" is anchored by its left edge and
        // starts at x, "(max)" by its right edge and finishes at x + barWidth.
        for (const auto& [text, anchorX, endX] : {std::tuple{kMinText, 0.0f, x}, std::tuple{kMaxText, 1.0f, x + barWidth}}) {
            // white with the font's ink outline, as every title of the screen
            if (CCLabelBMFont* end = frontend::chalkboardLabel(text, kEndsScale * s)) {
                end->setAnchorPoint(CGPointMake(anchorX, 0));
                end->setPosition(CGPointMake(endX, b + 37 * s));
                addChild(end, 10);
            }
        }
    }
    // Must follow the loop, since it skips sliders that have not been created.
    initalizeSliders();
    initPlexaButtonWithPosition(position);
    return true;
}

void ConfigurationSlidersNode::initalizeSliders()
{
    OptionsConfiguration* options = appDelegate_ ? appDelegate_->optionsConfig() : nullptr;
    // With no options record the sliders stay as they were created, and draw() has nothing to
    // write to.
    if (!options) return;
    if (accelSensitivitySlider_) accelSensitivitySlider_->animateSliderToValue(options->accelerometerSensitivity());
    if (soundEffectsSlider_) soundEffectsSlider_->animateSliderToValue(options->soundEffectsVolumeLevel());
    if (cameraMaxZoomSlider_) cameraMaxZoomSlider_->animateSliderToValue(options->cameraMaxZoom());
}

void ConfigurationSlidersNode::initPlexaButtonWithPosition(CGPoint)
{
    PlistDictionary* config = appDelegate_ ? appDelegate_->optionsNodeConfig() : nullptr;
    SoundMenuItem* plexa = frontend::sheetButton("plexaNormal.png", "plexaSelected.png", "", this,
                                                 CC_SELECTOR(&ConfigurationSlidersNode::plexaCB));
    // Without the button no menu is added; the sliders still work.
    if (!plexa) return;
    const bool onTablet = frontend::isTablet();
    plexa->setScale(tablet::scale());
    // Phone and tablet have separate coordinate keys, used as they stand: unlike the rows, they
    // are neither scaled nor spread.
    addChild(frontend::menuWithItem(plexa, CGPointMake(cfgFloat(config, onTablet ? "iPadPlexaButton_x" : "iPhonePlexaButton_x"),
                                                       cfgFloat(config, onTablet ? "iPadPlexaButton_y" : "iPhonePlexaButton_y"))),
             0);
}

void ConfigurationSlidersNode::plexaCB(Object*) { frontend::openDashboard(); }

// A slider still gliding to its starting value is not read: its
// intermediate positions are not the player's choice.
void ConfigurationSlidersNode::draw()
{
    OptionsConfiguration* options = appDelegate_ ? appDelegate_->optionsConfig() : nullptr;
    if (options) {
        // The null test comes first, so a row whose slider could not be made is passed over. The
        // comparisons below keep the setters, and the audio engine's volume call, from running on
        // frames where nothing changed.
        auto settled = [](SliderControl* s) { return s && !s->animatingToValue(); };
        if (settled(accelSensitivitySlider_) && accelSensitivitySlider_->value() != options->accelerometerSensitivity())
            options->setAccelerometerSensitivity(accelSensitivitySlider_->value());
        if (settled(cameraMaxZoomSlider_) && cameraMaxZoomSlider_->value() != options->cameraMaxZoom())
            options->setCameraMaxZoom(cameraMaxZoomSlider_->value());
        if (settled(soundEffectsSlider_) && soundEffectsSlider_->value() != options->soundEffectsVolumeLevel()) {
            options->setSoundEffectsVolumeLevel(soundEffectsSlider_->value());
            SimpleAudioEngine::sharedEngine()->setEffectsVolume(soundEffectsSlider_->value());
        }
    }
    CCNode::draw();
}
