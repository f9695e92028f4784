#pragma once

#include <string>

// Why the game cannot start from the bundle it found, or empty: no bundle at
// all (every folder looked in is named), or one that lacks a file the game
// reads as it starts (its configuration, options and Info.plist, read as
// the game reads them, the first scene's picture, the menus' sheet, bitmap
// font and font table). The game then says so and exits with 1 before a
// window opens, instead of stopping on a missing file later.
std::string launchBundleProblem();
