#pragma once

// Something that can be muted and switched off as a whole: the sound engine,
// the long-audio channels, the audio manager and the facade pass these on.
class CDAudioInterruptProtocol {
public:
    virtual ~CDAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};
