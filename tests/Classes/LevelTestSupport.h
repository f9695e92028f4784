#pragma once

#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "RefPtr.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// A script built into a fresh store through the real builder (no container,
// no files), with the log lines the build wrote.
struct BuiltLevel {
    RefPtr<LevelVertices> store;
    RefPtr<LevelBuilder> builder;
    std::vector<std::string> log;
};

inline BuiltLevel buildLevel(const std::optional<std::string>& text, bool map = false, const std::string& name = "test")
{
    BuiltLevel built;
    built.store = LevelVertices::node<LevelVertices>();
    built.builder = LevelBuilder::builderWithLevelVertices(built.store.get(), nullptr, map);
    ::srandom(1);
    LogCapture capture;
    built.builder->loadLevelWithScript(name, text);
    built.log = capture.lines();
    return built;
}

// The track points (top vertices) of a store.
inline std::vector<CGPoint> trackPoints(const LevelVertices& store)
{
    std::vector<CGPoint> points;
    for (std::uint32_t i = 0; i < store.physicsVertsIndex(); i += 2)
        points.push_back(store.physicsVerts()[i]);
    return points;
}

// Path of a fixture in tests/data.
inline std::string testData(const std::string& name)
{
    const char* root = std::getenv("SKARVEL_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + name;
}
