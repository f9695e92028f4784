#pragma once

#include <stdexcept>
#include <string>

// A named exception, raised where an abstract operation is called or a file
// the engine needs cannot be used.
class EngineException : public std::runtime_error {
public:
    EngineException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason))
    {
    }

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};
