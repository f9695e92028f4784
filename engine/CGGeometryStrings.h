#pragma once

#include "CGGeometry.h"

#include <optional>
#include <string>

// The textual forms of points, sizes and rectangles that sprite sheets carry:
// "{x,y}", "{w,h}" and "{{x,y},{w,h}}", blanks allowed around every part.
// These come from files, so anything else (a missing brace, a stray
// character, a number that is not finite) gives nothing rather than a guess.
std::optional<CGPoint> CGPointFromSheetString(const std::string& text);
std::optional<CGSize> CGSizeFromSheetString(const std::string& text);
std::optional<CGRect> CGRectFromSheetString(const std::string& text);
