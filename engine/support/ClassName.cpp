/*
 * Turns an object's run-time type into readable text with the C++ ABI demangler, keeping the
 * mangled name if demangling fails.
 */
#include "ClassName.h"

#include "Object.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

std::string classNameOf(const Object* object)
{
    if (!object) return "nil";
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return name;
}
