/*
 * Holds one mute and one enabled state and hands each change to its members. A joining member is
 * overwritten with the group's state. A setter call that changes nothing is dropped, so it does
 * not correct a member that was altered on its own.
 */
#include "CDAudioInterruptTargetGroup.h"

#include <algorithm>

CDAudioInterruptTargetGroup::CDAudioInterruptTargetGroup()
{
    children_.reserve(32);
}

bool CDAudioInterruptTargetGroup::init()
{
    mute_ = false;
    enabled_ = true;
    children_.clear();
    return true;
}

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptProtocol* target)
{
    // A null target also gives null here and is refused.
    auto* object = dynamic_cast<Object*>(target);
    if (!object) return;
    target->setMute(mute_);
    target->setEnabled(enabled_);
    children_.push_back({RefPtr<Object>(object), target});
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptProtocol* target)
{
    auto it = std::find_if(children_.begin(), children_.end(),
                           [target](const Member& member) { return member.target == target; });
    if (it == children_.end()) return;
    // Moved out first: the member's last release may run code that looks at
    // the group.
    Member gone = std::move(*it);
    children_.erase(it);
}

void CDAudioInterruptTargetGroup::setMute(bool mute)
{
    if (mute == mute_) return;
    // Stored before the members are told, so one added during the pass already gets the new value.
    mute_ = mute;
    // Over a copy: a member may add or remove members when told.
    const std::vector<Member> members = children_;
    for (const Member& member : members) member.target->setMute(mute);
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    const std::vector<Member> members = children_;
    for (const Member& member : members) member.target->setEnabled(enabled);
}
