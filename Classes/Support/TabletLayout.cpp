/*
 * Converts phone layout coordinates to the tablet window in three ways: by thirds (place), as one
 * centred block (centredPoint), or stretched over the window (spread). The forms ending in "In"
 * take a window and always convert; the others ask active() first and leave phone values alone
 * when it is false. Converted values must not be converted again, since scale and offset would
 * apply twice.
 */
#include "TabletLayout.h"

#include "CCDirector.h"
#include "CCNode.h"
#include "GameAppDelegate.h"
#include "PlistDictionary.h"

namespace tablet {

namespace {

// One axis: the phone's thirds hold to the low edge, the middle or the high
// edge of the window.
float placeAxis(float phone, float phoneSize, float window)
{
    // With a phone size of 300, a window of 1000 and a scale of 2, 50 gives 100, 160 gives 520 and
    // 290 gives 980. Results jump at the thirds, so parts that belong together can be pulled apart
    // if placed one by one.
    if (phone < phoneSize / 3) return phone * kScale;
    if (phone > phoneSize * 2 / 3) return window - (phoneSize - phone) * kScale;
    return window / 2 + (phone - phoneSize / 2) * kScale;
}

CGSize runningWindow() { return CCDirector::sharedDirector()->winSize(); }

}  // namespace

bool active()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app && app->deviceType() == 3;
}

float scale() { return active() ? kScale : 1.0f; }

CGPoint placeIn(CGPoint phone, CGSize window)
{
    return CGPointMake(placeAxis(phone.x, kPhoneWidth, window.width), placeAxis(phone.y, kPhoneHeight, window.height));
}

// A rectangle goes with its middle, so one that reaches a phone edge reaches
// the window's.
CGRect placeRectIn(CGRect phone, CGSize window)
{
    // With the same numbers, a span from 200 to 300 has its middle at 250, which goes to 900;
    // doubled in width it covers 800 to 1000.
    const CGPoint middle = placeIn(
        CGPointMake(phone.origin.x + phone.size.width / 2, phone.origin.y + phone.size.height / 2), window);
    const CGSize size = CGSizeMake(phone.size.width * kScale, phone.size.height * kScale);
    return CGRectMake(middle.x - size.width / 2, middle.y - size.height / 2, size.width, size.height);
}

CGPoint place(CGPoint phone) { return active() ? placeIn(phone, runningWindow()) : phone; }

CGRect placeRect(CGRect phone) { return active() ? placeRectIn(phone, runningWindow()) : phone; }

PlistDictionary* placeEntry(PlistDictionary* entry, bool centred)
{
    // The result may be the caller's own entry, not a copy, so don't write to it as if it were
    // separate.
    if (!entry || !active()) return entry;
    const float w = entry->floatForKey("width"), h = entry->floatForKey("height");
    const float ax = entry->floatForKey("anchor_x"), ay = entry->floatForKey("anchor_y");
    // An entry's origin is its anchor point, so the low corner is worked out first and the
    // anchor's share of the new size is added back below.
    const CGRect phone = CGRectMake(entry->floatForKey("origin_x") - ax * w, entry->floatForKey("origin_y") - ay * h, w, h);
    const CGRect placed = centred ? CGRectMake(centredPoint(phone.origin).x, centredPoint(phone.origin).y, w * kScale, h * kScale)
                                  : placeRect(phone);
    PlistDictionary* copy = entry->copy();
    copy->setReal(placed.origin.x + ax * placed.size.width, "origin_x");
    copy->setReal(placed.origin.y + ay * placed.size.height, "origin_y");
    copy->setReal(placed.size.width, "width");
    copy->setReal(placed.size.height, "height");
    return copy;
}

void placeNode(CCNode* node)
{
    if (!node || !active()) return;
    // The node's position alone picks the third; its size plays no part.
    node->setPosition(place(node->position()));
    node->setScaleX(node->scaleX() * kScale);
    node->setScaleY(node->scaleY() * kScale);
}

CGPoint centredPoint(CGPoint phone)
{
    if (!active()) return phone;
    const CGSize window = runningWindow();
    // Half the leftover window is the margin: 1000 less 600 leaves 200 on each side, so phone 50
    // lands at 300.
    return CGPointMake((window.width - kPhoneWidth * kScale) / 2 + phone.x * kScale,
                       (window.height - kPhoneHeight * kScale) / 2 + phone.y * kScale);
}

CGPoint spreadIn(CGPoint phone, CGSize window)
{
    // Both phone edges reach the window's edges with no jump between, and kScale is not used.
    return CGPointMake(phone.x * window.width / kPhoneWidth, phone.y * window.height / kPhoneHeight);
}

CGPoint spread(CGPoint phone) { return active() ? spreadIn(phone, runningWindow()) : phone; }

void keepInCentredLayer(CCNode* positioned, CCNode* scaled)
{
    if (!active()) return;
    const CGPoint origin = centredPoint(CGPointZero);
    if (positioned) {
        const CGPoint at = positioned->position();
        // Undoes centredPoint for a node inside a centred layer: window 300, less the margin of
        // 200, divided by 2, is 50 again.
        positioned->setPosition(CGPointMake((at.x - origin.x) / kScale, (at.y - origin.y) / kScale));
    }
    if (scaled) {
        scaled->setScaleX(scaled->scaleX() / kScale);
        scaled->setScaleY(scaled->scaleY() / kScale);
    }
}

void coverFromWindowCorner(CCNode* node)
{
    if (!node || !active()) return;
    const CGPoint origin = centredPoint(CGPointZero);
    // Cancels the layer's margin: -100 inside a layer scaled by 2 and offset by 200 falls on the
    // window's 0.
    node->setPosition(CGPointMake(-origin.x / kScale, -origin.y / kScale));
}

void centrePhoneLayer(CCNode* layer)
{
    if (!layer || !active()) return;
    // With the anchor at zero the layer scales from its low corner, so its children land where
    // centredPoint says. Scale and position are set outright, so a repeated call changes nothing.
    layer->setAnchorPoint(CGPointZero);
    layer->setScale(kScale);
    layer->setPosition(centredPoint(CGPointZero));
}

}  // namespace tablet
