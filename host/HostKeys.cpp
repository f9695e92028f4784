/*
 * Keeps the up or down state of two keys, translates their script names through one table, and
 * passes each change on to the shared accelerometer.
 */
#include "HostKeys.h"

#include "HostAccelerometer.h"

namespace host {

namespace {

struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName kKeyNames[] = {{"left", Key::Left}, {"right", Key::Right}};

bool gLeft = false, gRight = false;

}  // namespace

bool keyForName(const std::string& name, Key& key)
{
    for (const KeyName& k : kKeyNames) {
        if (name == k.name) {
            key = k.key;
            return true;
        }
    }
    return false;
}

std::vector<std::string> keyNames()
{
    std::vector<std::string> names;
    for (const KeyName& k : kKeyNames) names.push_back(k.name);
    return names;
}

void setKeyDown(Key key, bool down)
{
    switch (key) {
    case Key::Left: gLeft = down; break;
    case Key::Right: gRight = down; break;
    }
    // Both states go together, so releasing one key while the other is held leaves the other in
    // effect.
    Accelerometer::sharedAccelerometer()->setKeys(gLeft, gRight);
}

bool isKeyDown(Key key)
{
    switch (key) {
    case Key::Left: return gLeft;
    case Key::Right: return gRight;
    }
    return false;
}

// Clears only the flags; the accelerometer hears of it at the next setKeyDown().
void resetKeys() { gLeft = gRight = false; }

}  // namespace host
