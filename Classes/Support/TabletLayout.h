#pragma once

#include "CGGeometry.h"

class CCNode;
class PlistDictionary;

// The tablet window (device type 3) shows screens whose places the
// configuration and the code give in the phone's 480 x 320 points. There a
// thing is drawn twice as large and keeps twice its phone distance from the
// edge it is nearest: the phone screen's left, middle or right third (and
// bottom, middle or top third) decides whether it holds to the window's left
// edge, its middle or its right edge. The map keeps the phone's order of
// things (no two swap or overlap that did not) and puts the corners' buttons
// in the tablet's corners. Every call is the identity on the phones.
namespace tablet {

constexpr float kScale = 2.0f;
constexpr float kPhoneWidth = 480.0f;
constexpr float kPhoneHeight = 320.0f;

// Device type 3.
bool active();
// 2 on the tablet, 1 on the phones.
float scale();

// The places in a window of `window` points (exposed for the tests).
CGPoint placeIn(CGPoint phone, CGSize window);
CGRect placeRectIn(CGRect phone, CGSize window);

// A phone point or rectangle placed in the running window on the tablet;
// unchanged on the phones.
CGPoint place(CGPoint phone);
CGRect placeRect(CGRect phone);

// A copy of a configured picture or pad ("origin_x", "origin_y", "width",
// "height", and "anchor_x", "anchor_y" where the origin is the picture's
// anchor) placed for the tablet (autoreleased), held to the nearest edge or,
// for a group whose members must stay together (`centred`), doubled and
// centred as centrePhoneLayer shows it; the entry itself on the phones.
PlistDictionary* placeEntry(PlistDictionary* entry, bool centred = false);

// A node of a phone layout placed and enlarged for the tablet: its position
// placed and its scale doubled. Nothing on the phones.
void placeNode(CCNode* node);

// A whole phone screen shown at twice its size in the middle of the tablet's
// window (a layer whose children stand at phone points; pictures meant to
// cover the window are sized apart). Nothing on the phones.
void centrePhoneLayer(CCNode* layer);
// Where centrePhoneLayer shows a phone point, in window points.
CGPoint centredPoint(CGPoint phone);
// A phone point of a screen laid out over the whole window, spread over the
// running window: each axis scaled by the window's size over the phone's
// screen's, so the screen's things (drawn twice as large) keep their share
// of the window and their margins to its edges, where the doubled and
// centred phone screen leaves bands empty. Unchanged on the phones.
CGPoint spread(CGPoint phone);
CGPoint spreadIn(CGPoint phone, CGSize window);
// A child of a centred layer placed in window points (its position and
// scale as they would be in the window) moved into the layer's own points,
// so the layer's enlargement does not apply twice: `positioned`'s position
// and `scaled`'s scale (the same node, or a menu and its item). Nothing on
// the phones.
void keepInCentredLayer(CCNode* positioned, CCNode* scaled);
// A child of a centred layer that must cover the whole window (a gradient of
// the window's size, a backdrop) moved to the window's lower left corner.
void coverFromWindowCorner(CCNode* node);

}  // namespace tablet
