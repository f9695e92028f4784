// The audio engine's class factories reached through a subclass make the
// subclass; without the class to make they do not compile.

#include "LeakCheckedTest.h"

#include "CDBufferLoadRequest.h"
#include "CDLongAudioPlayer.h"
#include "CDXPropertyModifierAction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FadeAction : public CDXPropertyModifierAction {};
class LoadRequest : public CDBufferLoadRequest {};

using AudioFactoryTest = LeakCheckedTest;

TEST_F(AudioFactoryTest, FactoriesThroughASubclassMakeTheSubclass)
{
    Object* fade = FadeAction::actionWithDuration<FadeAction>(2, nullptr);
    ASSERT_NE(dynamic_cast<FadeAction*>(fade), nullptr);
    EXPECT_FLOAT_EQ(static_cast<FadeAction*>(fade)->duration(), 2);

    Object* request = LoadRequest::requestWithSoundId<LoadRequest>(7, "a.wav");
    ASSERT_NE(dynamic_cast<LoadRequest*>(request), nullptr);
    EXPECT_EQ(static_cast<LoadRequest*>(request)->soundId(), 7);
}

template <class S>
concept FadeWithoutClass = requires(CDPropertyModifier* m) { S::actionWithDuration(1.0f, m); };
template <class S>
concept RequestWithoutClass = requires(std::string f) { S::requestWithSoundId(1, f); };
template <class S>
concept PlayerWithoutClass = requires(std::string f) { S::playerWithContentsOfFile(f); };
template <class S>
concept PlayerNamed = requires(std::string f) { S::template playerWithContentsOfFile<S>(f); };

static_assert(!FadeWithoutClass<FadeAction> && !RequestWithoutClass<LoadRequest>);
// The long-audio player cannot be subclassed (only its factory makes one);
// it too is made only with the class named.
static_assert(!PlayerWithoutClass<CDLongAudioPlayer> && PlayerNamed<CDLongAudioPlayer>);

}  // namespace
