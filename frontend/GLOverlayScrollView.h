#pragma once

#include "HostScrollView.h"

class CCNode;

// The paging scroll view laid over the GL view on the location panel: it is
// its own delegate and moves an engine layer with its offset. A tap (no drag)
// also goes to the engine, once; a drag only scrolls.
class GLOverlayScrollView : public host::ScrollView, public host::ScrollViewDelegate {
public:
    static GLOverlayScrollView* viewWithFrame(const CGRect& frame, int numPages, float width, CCNode* layer);
    bool initWithFrame(const CGRect& frame, int numPages, float width, CCNode* layer);

    void touchesBegan(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesMoved(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesEnded(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesCancelled(const host::TouchSet& touches, host::TouchEvent* event) override;

    // The layer's x follows the offset turned into GL coordinates.
    void scrollViewDidScroll(host::ScrollView* view) override;

    CCNode* targetLayer() const { return targetLayer_; }
    void setTargetLayer(CCNode* layer) { targetLayer_ = layer; }
    // The target layer's points per view point's worth of scrolling: 1 on
    // the phones, the tablet's enlargement where the layer's parent is
    // enlarged.
    void setLayerScale(float scale) { layerScale_ = scale > 0 ? scale : 1; }

private:
    // To the next responder and the director's GL view, once when they are
    // the same view.
    template <typename Call>
    void passOn(Call call);

    CCNode* targetLayer_ = nullptr;  // not retained
    float layerScale_ = 1;
};
