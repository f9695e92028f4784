#pragma once

#include "CGGeometry.h"

#include <string>

class CCMenuItem;
class CCNode;

// What a scripted run reads of the running scene: visible labels and menu
// items found by their text. A node is visible when it and every node above
// it are; while a transition runs, the running scene is the transition, so
// the scene it leads to is not read until it has arrived.
class SceneReader {
public:
    // A visible label (any node with a text) showing exactly `text`.
    static bool hasVisibleLabel(const std::string& text);
    // The first visible menu item, in drawing order, holding a visible label
    // showing exactly `title`; nullptr when there is none.
    static CCMenuItem* visibleMenuItem(const std::string& title);
    // The centre of the area where the item takes touches, in view points
    // (origin top left of the portrait view), as a touch there would report.
    static CGPoint touchPointOfItem(CCMenuItem* item);
};
