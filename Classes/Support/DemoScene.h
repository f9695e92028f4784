#pragma once

class CCScene;

// What the launch runs until the game's intro exists: a background, a white
// quad marking the top-left corner, a turning quad, and a menu of three items
// ("Play", "Options", "Credits") that log "menu: <title> clicked". Sized from
// the director's window size; autoreleased.
CCScene* makeDemoScene();
