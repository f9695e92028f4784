#pragma once

#include <string>
#include <vector>

// The keys the game answers to, however they arrive: the window's keyboard or
// a scripted run. The left and right arrows tilt the accelerometer.
namespace host {

enum class Key { Left, Right };

// The key for a script's name ("left", "right"); false for any other name.
bool keyForName(const std::string& name, Key& key);
// Every name keyForName() knows, in a fixed order.
std::vector<std::string> keyNames();
// A key pressed (down) or released.
void setKeyDown(Key key, bool down);
bool isKeyDown(Key key);
// Every key up (the display's event source starts from here).
void resetKeys();

}  // namespace host
