/*
 * Tests Swizzler's exchange of method implementations in the object runtime, using two test
 * classes registered at static initialisation, a base and a subclass. Each replacement sends its
 * own selector, which after the exchange runs the replaced implementation. A result like "beep!!!"
 * therefore shows that both halves ran, in order. The fixture only looks the classes up by name.
 * The cases cover a method the class owns, an inherited one, a missing original, a missing
 * replacement and a class method exchanged on the metaclass.
 */
#include "runtime/ui/Swizzler.h"

#include <gtest/gtest.h>

#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "support/RuntimeTest.h"

namespace kestrane {
namespace {

using namespace platform::objrt;

// The log lets a replacement record that it ran before the original.
struct Vehicle {
    virtual ~Vehicle() = default;
    std::vector<std::string> log;
};
struct Car : Vehicle {};

// "start" lives in the base class only; "honk" in the subclass itself. Each
// replacement calls its own name, which then runs the replaced behaviour.
const ClassDefinition vehicleClass = ClassDefinition::of<Vehicle>("SwizzleVehicle", "", [](Class& c) {
    c.addMethod("start", implementation<Vehicle, std::string>([](Vehicle&) { return std::string("vroom"); }), "@@:");
    c.metaClass()->addMethod("make", implementation<Class, std::string>([](Class&) { return std::string("generic"); }),
                             "@@:");
});
const ClassDefinition carClass = ClassDefinition::of<Car, Vehicle>("SwizzleCar", "SwizzleVehicle", [](Class& c) {
    c.addMethod("honk", implementation<Car, std::string>([](Car&) { return std::string("beep"); }), "@@:");
    c.addMethod("loggedStart", implementation<Car, std::string>([](Car& car) {
                    car.log.push_back("before start");
                    // The class is looked up at call time; after the exchange, sending loggedStart
                    // reaches the original start inherited from SwizzleVehicle, which gives
                    // "logged vroom".
                    Class& self = *Runtime::instance()->classNamed("SwizzleCar");
                    return "logged " + send<std::string>(self, car, "loggedStart");
                }),
                "@@:");
    c.addMethod("loudHonk", implementation<Car, std::string>([](Car& car) {
                    Class& self = *Runtime::instance()->classNamed("SwizzleCar");
                    return send<std::string>(self, car, "loudHonk") + "!!!";
                }),
                "@@:");
    c.metaClass()->addMethod("carMake", implementation<Class, std::string>([](Class& cls) {
                                 // Sent to the class itself, so after the class-method exchange
                                 // this reaches the original make on the base metaclass.
                                 return "car, formerly " + sendToClass<std::string>(cls, "carMake");
                             }),
                             "@@:");
});

class SwizzlerTest : public test::RuntimeTest {
protected:
    ClassRef car() { return Runtime::instance()->classNamed("SwizzleCar"); }
    ClassRef vehicle() { return Runtime::instance()->classNamed("SwizzleVehicle"); }
};

TEST_F(SwizzlerTest, ExchangesAMethodTheClassHasItself) {
    Swizzler::swizzleMethodFromClass(car(), "honk", "loudHonk");
    Car c;
    EXPECT_EQ(send<std::string>(*car(), c, "honk"), "beep!!!");
    EXPECT_EQ(send<std::string>(*car(), c, "loudHonk"), "beep");
}

// start exists only in the base class, so the exchange adds it to SwizzleCar itself and only cars
// change.
TEST_F(SwizzlerTest, AnInheritedMethodIsReplacedInTheClassOnly) {
    auto base = vehicle()->ownMethod("start")->implementation();
    Swizzler::swizzleMethodFromClass(car(), "start", "loggedStart");

    Car c;
    EXPECT_EQ(send<std::string>(*car(), c, "start"), "logged vroom");
    EXPECT_EQ(c.log, (std::vector<std::string>{"before start"}));
    EXPECT_TRUE(car()->ownMethod("start"));
    // The base class keeps its own behaviour.
    EXPECT_EQ(vehicle()->ownMethod("start")->implementation(), base);
    Vehicle v;
    EXPECT_EQ(send<std::string>(*vehicle(), v, "start"), "vroom");
}

// originalHonk does not exist, so the swizzle adds it with honk's implementation and leaves honk
// as it is.
TEST_F(SwizzlerTest, WithoutAReplacedMethodTheReplacementIsOnlyAdded) {
    auto honk = car()->ownMethod("honk")->implementation();
    Swizzler::swizzleMethodFromClass(car(), "originalHonk", "honk");
    Car c;
    EXPECT_EQ(send<std::string>(*car(), c, "originalHonk"), "beep");
    EXPECT_EQ(car()->ownMethod("honk")->implementation(), honk);  // unchanged
}

// A replacement name the class lacks is logged, and nothing is added or swapped.
TEST_F(SwizzlerTest, AMissingReplacementChangesNothing) {
    Swizzler::swizzleMethodFromClass(car(), "honk", "noSuchMethod");
    EXPECT_TRUE(log->contains("it has no operation noSuchMethod"));
    Car c;
    EXPECT_EQ(send<std::string>(*car(), c, "honk"), "beep");
    EXPECT_FALSE(car()->ownMethod("noSuchMethod"));
}

// make is inherited from the base metaclass; only SwizzleCar's class method changes, and the base
// class still answers "generic".
TEST_F(SwizzlerTest, ClassMethodsAreExchangedOnTheMetaclass) {
    Swizzler::swizzleClassMethodFromClass(car(), "make", "carMake");
    EXPECT_EQ(sendToClass<std::string>(*car(), "make"), "car, formerly generic");
    EXPECT_EQ(sendToClass<std::string>(*vehicle(), "make"), "generic");
}

}  // namespace
}  // namespace kestrane
