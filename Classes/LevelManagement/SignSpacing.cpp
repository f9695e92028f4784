#include "SignSpacing.h"

#include <cmath>

namespace signspacing {

namespace {

// The distance between the middles of two signs below which they meet.
float reach(const Span& a, const Span& b) { return (a.width + b.width) / 2 + kGap + kSight * std::fabs(a.z - b.z); }

}  // namespace

bool standClear(const Span& a, const Span& b) { return std::fabs(a.x - b.x) >= reach(a, b); }

float clearX(const std::vector<Span>& placed, Span sign)
{
    const std::size_t first = placed.size() > kNeighbours ? placed.size() - kNeighbours : 0;
    // Each move goes past one sign, and the middle only moves on, so a sign
    // passed stays clear: at most one pass a neighbour, and one to see that
    // none is left. A move that rounding leaves where it was (or a number
    // that is not one) ends it.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = first; i < placed.size(); ++i) {
            const Span& other = placed[i];
            if (standClear(other, sign)) continue;
            const float past = other.x + reach(other, sign);
            if (past > sign.x) {
                sign.x = past;
                moved = true;
            }
        }
    }
    return sign.x;
}

}  // namespace signspacing
