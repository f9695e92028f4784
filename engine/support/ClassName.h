#pragma once

#include <string>

class Object;

// The dynamic class name of an object ("CCSprite"), for descriptions and logs;
// "nil" for a null pointer.
std::string classNameOf(const Object* object);
