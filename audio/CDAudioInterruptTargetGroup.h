#pragma once

#include "CDAudioInterruptProtocol.h"
#include "Object.h"
#include "RefPtr.h"

#include <vector>

// Passes mute and enable on to any number of members that answer the
// interrupt protocol. Members are kept (retained) until removed.
class CDAudioInterruptTargetGroup : public Object, public CDAudioInterruptProtocol {
public:
    CDAudioInterruptTargetGroup();
    bool init();

    // Gives the member the group's mute and enable, then keeps it. Only
    // reference-counted objects can be kept; anything else is refused.
    void addAudioInterruptTarget(CDAudioInterruptProtocol* target);
    // Removes that very object.
    void removeAudioInterruptTarget(CDAudioInterruptProtocol* target);
    std::size_t count() const { return children_.size(); }

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

private:
    struct Member {
        RefPtr<Object> keep;
        CDAudioInterruptProtocol* target = nullptr;
    };

    bool mute_ = false;
    bool enabled_ = true;
    std::vector<Member> children_;
};
