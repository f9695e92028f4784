#pragma once

#include <string>

// Nodes that show a text (the character-map, bitmap-font and system-font
// labels); menu items change their label through it.
class CCLabelProtocol {
public:
    virtual ~CCLabelProtocol() = default;
    virtual void setString(const std::string& text) = 0;
    virtual std::string string() const = 0;
    // Optional: a C string; the same as setString unless a label says otherwise.
    virtual void setCString(const char* text) { setString(text ? text : ""); }
};
