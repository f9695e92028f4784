// The replayed vehicle's calls into the HUD and the options.

#include "ComputerVehicleLayer.h"

#include "GameHUD.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"

double ComputerVehicleLayer::hudRaceTime() const { return hud_ ? hud_->raceSecondsRun() : 0; }

// The board takes clock readings, not seconds run, so the finish is converted first: on a clock
// counting down from 60, a finish after 42 seconds is entered as 18.
void ComputerVehicleLayer::hudReportFinish(float seconds)
{
    if (hud_) hud_->updateScoreBoardWithTime(static_cast<float>(hud_->clockReadingAfter(seconds)), vehicleName_);
}

unsigned ComputerVehicleLayer::optionsSkillLevel() const
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
    // Level 0 also results when the delegate or its options are absent.
    return options ? options->computerSkillLevel() : 0;
}
