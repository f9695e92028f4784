#pragma once

class CCScene;

// The first scene until the intro exists: a background with a white square
// marking the top-left corner (so a screenshot shows which way up it is).
// Autoreleased.
CCScene* makeStartScene();
