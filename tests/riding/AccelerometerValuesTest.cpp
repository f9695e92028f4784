/*
 * Tests how tilt values are smoothed from accelerometer samples, who holds the one shared
 * accelerometer, and when the sensitivity option is read. Samples are injected into the shared
 * accelerometer, which passes them to its current delegate, so an object has to be enabled before
 * a sample can move its values. The accelerometer is shared by all the tests here, so the fixture
 * resets it around each one.
 */
#include "../Classes/AppDelegateSupport.h"

#include "AccelerometerValues.h"
#include "Support/OptionsConfiguration.h"

#include <gtest/gtest.h>

namespace {

class Tilt : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        // Comes after launch() so that no delegate or interval set during the launch carries into
        // the test body.
        host::Accelerometer::sharedAccelerometer()->reset();
    }
    void TearDown() override
    {
        host::Accelerometer::sharedAccelerometer()->reset();
        apptest::AppFixture::TearDown();
    }
    static host::Accelerometer* accelerometer() { return host::Accelerometer::sharedAccelerometer(); }
    static void sample(double x, double y, double z) { accelerometer()->inject({0, x, y, z}); }
};

TEST_F(Tilt, EachSampleMovesTheValues55PercentOfTheWay)
{
    RefPtr<AccelerometerValues> tilt = AccelerometerValues::node<AccelerometerValues>();
    tilt->enableAccelerometer(true);
    EXPECT_EQ(accelerometer()->delegate(), tilt.get());
    EXPECT_DOUBLE_EQ(accelerometer()->updateInterval(), 1.0 / 30);
    sample(0.2, -0.4, -1);
    EXPECT_FLOAT_EQ(tilt->accelX(), 0.55f * 0.2f);
    EXPECT_FLOAT_EQ(tilt->accelY(), 0.55f * -0.4f);
    EXPECT_FLOAT_EQ(tilt->accelZ(), -0.55f);
    sample(0.2, -0.4, -1);
    // The second equal sample closes 55 percent of the remaining gap: 0.55 + 0.45 * 0.55 = 0.7975
    // of the input, so y goes from -0.22 to -0.319.
    EXPECT_NEAR(tilt->accelY(), 0.7975 * -0.4, 1e-6);
    EXPECT_NEAR(tilt->accelZ(), -0.7975, 1e-6);

    // Off and on again: the values are kept and go on from there.
    const float y = tilt->accelY();
    tilt->enableAccelerometer(false);
    EXPECT_EQ(accelerometer()->delegate(), nullptr);
    EXPECT_DOUBLE_EQ(accelerometer()->updateInterval(), 1.0);
    EXPECT_EQ(tilt->accelY(), y);
    tilt->enableAccelerometer(true);
    sample(0, 0, 0);
    // A zero sample leaves 45 percent of the old value; had switching off cleared the values, this
    // would be 0.
    EXPECT_FLOAT_EQ(tilt->accelY(), y * 0.45f);
}

TEST_F(Tilt, AnObjectLetsGoOfTheAccelerometerOnlyWhenItHoldsIt)
{
    // Released while enabled: no delegate is left behind.
    {
        RefPtr<AccelerometerValues> tilt = AccelerometerValues::node<AccelerometerValues>();
        tilt->enableAccelerometer(true);
        ASSERT_EQ(accelerometer()->delegate(), tilt.get());
    }
    // The pool may still hold a reference from node(), so the object is sure to be gone only after
    // the drain.
    ReleasePool::drain();
    EXPECT_EQ(accelerometer()->delegate(), nullptr);

    // A second object takes it over; the first one's release or switching
    // off leaves the second in place.
    RefPtr<AccelerometerValues> first = AccelerometerValues::node<AccelerometerValues>();
    RefPtr<AccelerometerValues> second = AccelerometerValues::node<AccelerometerValues>();
    first->enableAccelerometer(true);
    second->enableAccelerometer(true);
    // The second object is the delegate by now, so switching off the first must not clear it.
    first->enableAccelerometer(false);
    EXPECT_EQ(accelerometer()->delegate(), second.get());
    first = nullptr;
    ReleasePool::drain();
    EXPECT_EQ(accelerometer()->delegate(), second.get());
    sample(0, 1, 0);
    EXPECT_FLOAT_EQ(second->accelY(), 0.55f);
}

TEST_F(Tilt, TheSensitivityComesFromTheOptions)
{
    app->optionsConfig()->setAccelerometerSensitivity(0.8f);
    RefPtr<AccelerometerValues> tilt = AccelerometerValues::node<AccelerometerValues>();
    EXPECT_FLOAT_EQ(tilt->accelerometerSensitivity(), 0.8f);
    app->optionsConfig()->setAccelerometerSensitivity(0.3f);
    // The option is copied at creation; a later change shows only after
    // setAccelerometerSensitivity() reads it again.
    EXPECT_FLOAT_EQ(tilt->accelerometerSensitivity(), 0.8f);
    tilt->setAccelerometerSensitivity();
    EXPECT_FLOAT_EQ(tilt->accelerometerSensitivity(), 0.3f);
}

}  // namespace
