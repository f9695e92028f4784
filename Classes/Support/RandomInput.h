#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCNode;
class CCScene;

// A long run of random but plausible input against the live game, for
// finding faults that no written script reaches. Everything it does is drawn
// from one generator seeded by the run's seed and timed on the run loop's
// clock, so a headless run (game time) with the same seed and the same
// documents folder feeds the same input and visits the same scenes; a second
// game on the network (the lobby) is the one thing it cannot replay.
//
// Script steps:
//   random-input SECONDS SEED [PEER]  random input for SECONDS of game time;
//                                     PEER is the name of a second game in
//                                     the lobby, whose row it taps now and then
//   lobby-partner SECONDS SEED        the second game: goes to the lobby and
//                                     stays there, answers challenges, picks a
//                                     track when it hosts and rides the race
//   check-documents                   every file in the documents folder read
//                                     back with the game's own readers
//
// The run's clock (SECONDS, and every time it keeps) is game time with the
// passes taken out in which a transition runs or the game waits on another
// thread, so those passes, whose number depends on the machine, change
// nothing it does. While it has the window minimised it only waits for the
// window to come back. Each scene arrived at is logged as "random-input: scene NAME"; each pass
// checks the GL error flag, and a set error fails the step.
void registerRandomInputScriptSteps();

namespace randominput {

// The name a run reports for a scene: the scene's class, or, for a plain
// scene, the class of its first child ("MainMenuNode"; the track builder is
// "GameNode(builder)"); empty while a transition runs.
std::string sceneName(CCScene* scene);

// Whether the scene waits on another thread: files still loading behind a
// loading bar, the leaderboards' dashboard still reading its entries.
bool isWaiting(CCScene* scene);

// The visible menu items and other touch-taking nodes of the running scene.
struct Target {
    CCNode* node = nullptr;  // not retained: used within the pass
    std::string title;       // a menu item's label text, else empty
    bool menuItem = false;
};
std::vector<Target> visibleTargets(CCScene* scene);

// What is wrong with each file of the documents folder (empty when every
// file reads back as what it is): a file kept aside as damaged, a property
// list, progress file, custom track or recording that its reader refuses, a
// file the game does not write.
std::vector<std::string> documentProblems();

}  // namespace randominput
