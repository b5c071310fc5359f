/*
 * Tests for the object runtime. Classes are defined once at namespace scope from C++ types, looked
 * up by name through Runtime::instance(), and messages reach them through send and sendToClass.
 * The tests cover inherited lookup, how receivers convert along the class chain, undeliverable
 * messages, and adding, replacing and exchanging bodies, including while other threads send. They
 * also cover metaclasses, registering classes at run time, associated objects, and extensions that
 * run when their class is built. foundation::Instances::reset makes the runtime forget its
 * classes, so the next lookup builds them again from their definitions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/objrt/AssociatedObjects.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/ClassExtension.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"
#include "support/RuntimeTest.h"

namespace platform::objrt {
namespace {

struct Animal {
    // The virtual destructor makes Animal polymorphic, so a Dog passed as Animal& keeps its
    // dynamic type.
    virtual ~Animal() = default;
    std::string name = "animal";
};
struct Dog : Animal {
    int wags = 0;
};

// Defined the way platform classes are: once, at namespace scope.
const ClassDefinition animalClass = ClassDefinition::of<Animal>("TestAnimal", "", [](Class& c) {
    // "describe" uses the receiver's name, so a Dog named rex gives "an rex".
    c.addMethod("describe", implementation<Animal, std::string>([](Animal& a) { return "an " + a.name; }), "@@:");
    c.addMethod("speak", implementation<Animal, std::string>([](Animal&) { return std::string("..."); }), "@@:");
    // A class operation stored on the metaclass; it uses the receiving class's name, so sent to
    // TestDog it answers "TestDog is an animal".
    c.metaClass()->addMethod("kingdom", implementation<Class, std::string>([](Class& cls) {
                                 return cls.name() + " is an animal";
                             }),
                             "@@:");
});
// Dog is a C++ subclass of Animal, and TestAnimal is named as its superclass. wag returns the
// running total of wags, so a fresh Dog wagged 3 times answers 3.
const ClassDefinition dogClass = ClassDefinition::of<Dog, Animal>("TestDog", "TestAnimal", [](Class& c) {
    c.addMethod("speak", implementation<Dog, std::string>([](Dog&) { return std::string("woof"); }), "@@:");
    c.addMethod("wag", implementation<Dog, int, int>([](Dog& d, int times) { return d.wags += times; }), "i@:i");
});

// A class with an extension that adds an operation when the class loads.
int catLoads = 0;
const ClassDefinition catClass = ClassDefinition::of<Animal>("TestCat", "", [](Class& c) {
    c.addMethod("speak", implementation<Animal, std::string>([](Animal&) { return std::string("meow"); }), "@@:");
});
// Runs when TestCat is built and adds "purr" to it.
const ClassExtension catPurring("TestCat", [](const ClassRef& cls) {
    ++catLoads;
    cls->addMethod("purr", implementation<Animal, std::string>([](Animal&) { return std::string("purr"); }), "@@:");
});
// Names a class that has no definition, so this body should never be called.
const ClassExtension nobodysExtension("TestNobody", [](const ClassRef&) { ADD_FAILURE() << "never loads"; });

class ObjectRuntimeTest : public kestrane::test::RuntimeTest {
protected:
    ClassRef cls(std::string_view name) { return Runtime::instance()->classNamed(name); }
};

TEST_F(ObjectRuntimeTest, ClassesAreLookedUpByNameAndBuiltOnce) {
    auto dog = cls("TestDog");
    ASSERT_TRUE(dog);
    EXPECT_EQ(dog->name(), "TestDog");
    EXPECT_EQ(dog->superclass(), cls("TestAnimal"));
    EXPECT_EQ(cls("TestDog"), dog);
    EXPECT_FALSE(cls("NoSuchClass"));
    // Only methods the class owns are listed: "describe" is inherited and absent.
    EXPECT_EQ(dog->methodNames(), (std::vector<std::string>{"speak", "wag"}));

    // A reset forgets the classes: the next lookup builds them afresh.
    dog->replaceMethod("speak", implementation<Dog, std::string>([](Dog&) { return std::string("meow"); }), "@@:");
    foundation::Instances::reset();
    Dog rex;
    EXPECT_EQ((send<std::string>(*cls("TestDog"), rex, "speak")), "woof");
}

TEST_F(ObjectRuntimeTest, LookupFindsInheritedOperations) {
    auto dog = cls("TestDog");
    auto animal = cls("TestAnimal");
    // Inherited lookup returns the very method TestAnimal owns, not a copy on TestDog.
    EXPECT_EQ(dog->instanceMethod("describe"), animal->ownMethod("describe"));
    EXPECT_FALSE(dog->ownMethod("describe"));
    EXPECT_NE(dog->instanceMethod("speak"), animal->ownMethod("speak"));
    EXPECT_TRUE(dog->respondsTo("wag"));
    EXPECT_FALSE(animal->respondsTo("wag"));

    Dog rex;
    rex.name = "rex";
    Animal generic;
    EXPECT_EQ((send<std::string>(*dog, rex, "speak")), "woof");
    EXPECT_EQ((send<std::string>(*dog, rex, "describe")), "an rex");  // a body written for Animal
    EXPECT_EQ((send<std::string>(*animal, generic, "speak")), "...");
    EXPECT_EQ((send<int, int>(*dog, rex, "wag", 3)), 3);
}

TEST_F(ObjectRuntimeTest, ReceiversConvertAlongTheClassChain) {
    auto dog = cls("TestDog");
    Dog rex;
    Animal& asAnimal = rex;
    // Passed as the ancestor, run by a body written for the class itself.
    EXPECT_EQ((send<int, int>(*dog, asAnimal, "wag", 2)), 2);
    EXPECT_EQ(rex.wags, 2);
    // An object that is not of the class cannot run its body.
    Animal generic;
    // A plain Animal is not a Dog, so wag's body, written for Dog, cannot take it.
    EXPECT_THROW((send<int, int>(*dog, generic, "wag", 1)), MessageError);
}

TEST_F(ObjectRuntimeTest, UndeliverableMessagesThrow) {
    auto dog = cls("TestDog");
    Dog rex;
    EXPECT_THROW((send<void>(*dog, rex, "fetch")), MessageError);
    EXPECT_THROW((send<std::string, int>(*dog, rex, "speak", 1)), MessageError);  // other arguments
    EXPECT_THROW((send<int>(*dog, rex, "speak")), MessageError);                  // another result
    int notAnAnimal = 0;
    // An int is nowhere on the class chain.
    EXPECT_THROW((send<std::string>(*dog, notAnAnimal, "speak")), MessageError);
}

TEST_F(ObjectRuntimeTest, AddingAndReplacingFollowTheTablesRules) {
    auto dog = cls("TestDog");
    auto animal = cls("TestAnimal");
    auto loud = implementation<Dog, std::string>([](Dog&) { return std::string("WOOF"); });
    auto own = implementation<Dog, std::string>([](Dog&) { return std::string("a dog"); });

    EXPECT_FALSE(dog->addMethod("speak", loud, "@@:"));   // the class has it itself
    EXPECT_TRUE(dog->addMethod("describe", own, "@@:"));  // overrides the inherited one
    EXPECT_FALSE(dog->addMethod("other", nullptr, ""));   // no body, nothing added
    Dog rex;
    EXPECT_EQ((send<std::string>(*dog, rex, "describe")), "a dog");
    Animal generic;
    EXPECT_EQ((send<std::string>(*animal, generic, "describe")), "an animal");

    // Replacing an existing method returns the previous body.
    auto previous = dog->replaceMethod("speak", loud, "@@:");
    ASSERT_TRUE(previous);
    EXPECT_EQ((send<std::string>(*dog, rex, "speak")), "WOOF");
    // Where the method did not exist, replaceMethod adds it and returns nothing.
    EXPECT_FALSE(dog->replaceMethod("bark", loud, "@@:"));  // none before: added
    EXPECT_TRUE(dog->ownMethod("bark"));
    // A null body is refused: the result is empty and "speak" still answers "WOOF".
    EXPECT_FALSE(dog->replaceMethod("speak", nullptr, "@@:"));
    EXPECT_EQ((send<std::string>(*dog, rex, "speak")), "WOOF");
}

TEST_F(ObjectRuntimeTest, ExchangingSwapsBodiesButNotTypeEncodings) {
    auto dog = cls("TestDog");
    auto speak = dog->ownMethod("speak");
    auto wag = dog->ownMethod("wag");
    auto speakBody = speak->implementation();
    auto wagBody = wag->implementation();
    // Only the bodies move; each method keeps its own type encoding.
    Method::exchangeImplementations(*speak, *wag);
    EXPECT_EQ(speak->implementation(), wagBody);
    EXPECT_EQ(wag->implementation(), speakBody);
    EXPECT_EQ(speak->typeEncoding(), "@@:");
    EXPECT_EQ(wag->typeEncoding(), "i@:i");
}

TEST_F(ObjectRuntimeTest, BodiesChangeSafelyWhileOtherThreadsSend) {
    // Two bodies that count their runs. While four threads send "value", another
    // exchanges, replaces and adds bodies: every send runs one of the two whole.
    std::atomic<long> runsOfOne{0}, runsOfTwo{0};
    IMP one = implementation<Animal, int>([&](Animal&) {
        runsOfOne.fetch_add(1, std::memory_order_relaxed);
        return 1;
    });
    IMP two = implementation<Animal, int>([&](Animal&) {
        runsOfTwo.fetch_add(1, std::memory_order_relaxed);
        return 2;
    });
    auto runtime = Runtime::instance();
    // Registered at run time: racer has no superclass and child inherits from it, so sends to
    // child find "value" on racer.
    auto racer = runtime->registerClass<Animal>("TestRacer", nullptr);
    auto child = runtime->registerClass<Animal>("TestRacerChild", racer);
    ASSERT_TRUE(racer && child);
    racer->addMethod("value", one, "i@:");
    racer->addMethod("other", two, "i@:");

    constexpr int kSenders = 4;
    constexpr int kSends = 20000;
    std::atomic<int> sendersLeft{kSenders};
    std::atomic<long> answeredOne{0}, answeredTwo{0}, answeredElse{0};
    // The senders start once the changer is at work, so the two overlap however
    // the threads are scheduled.
    std::latch changing(1);
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&] {
            changing.wait();
            Animal animal;
            for (int i = 0; i < kSends; ++i) {
                // Through the subclass: the lookup walks up to the exchanged entry.
                int answer = send<int>(*child, animal, "value");
                (answer == 1 ? answeredOne : answer == 2 ? answeredTwo : answeredElse)++;
            }
            // When the last sender finishes, the changer's loop ends.
            --sendersLeft;
        });
    }
    long changes = 0;
    std::thread changer([&] {
        auto value = racer->ownMethod("value");
        auto other = racer->ownMethod("other");
        while (sendersLeft > 0) {
            Method::exchangeImplementations(*value, *other);
            // Released after the first exchange, so every send overlaps the changer.
            if (++changes == 1) changing.count_down();
            if (changes % 64 == 0) {
                // Sets the body "other" does not hold, so the pair keeps one of each.
                racer->replaceMethod("value", other->implementation() == one ? two : one, "i@:");
                // Grows racer's method table while the senders look methods up.
                racer->addMethod("extra" + std::to_string(changes), one, "i@:");
            }
        }
    });
    for (auto& sender : senders) sender.join();
    changer.join();

    EXPECT_EQ(answeredElse, 0);
    EXPECT_EQ(answeredOne + answeredTwo, long(kSenders) * kSends);
    // Each answer matches exactly one run of that body, so no send mixed the two.
    EXPECT_EQ(runsOfOne, answeredOne);
    EXPECT_EQ(runsOfTwo, answeredTwo);
    EXPECT_GT(changes, 0);
    // The pair still holds both bodies, one each.
    auto value = racer->ownMethod("value")->implementation();
    auto other = racer->ownMethod("other")->implementation();
    EXPECT_TRUE((value == one && other == two) || (value == two && other == one));
}

TEST_F(ObjectRuntimeTest, ClassOperationsLiveInTheMetaclass) {
    auto dog = cls("TestDog");
    auto meta = dog->metaClass();
    EXPECT_TRUE(meta->isMetaClass());
    // The metaclass chain follows the class chain, and a metaclass is its own metaclass.
    EXPECT_EQ(meta->superclass(), cls("TestAnimal")->metaClass());
    EXPECT_EQ(meta->metaClass(), meta);
    EXPECT_FALSE(dog->respondsTo("kingdom"));
    EXPECT_TRUE(meta->respondsTo("kingdom"));
    // kingdom is defined on TestAnimal's metaclass, yet it sees TestDog as the receiving class.
    EXPECT_EQ(sendToClass<std::string>(*dog, "kingdom"), "TestDog is an animal");
}

TEST_F(ObjectRuntimeTest, RegisteredClassesTakeFreeNamesOnly) {
    struct Puppy : Dog {};
    auto runtime = Runtime::instance();
    // Puppy extends Dog in C++, and TestDog is its superclass.
    auto puppy = runtime->registerClass<Puppy, Dog>("TestPuppy", cls("TestDog"));
    ASSERT_TRUE(puppy);
    EXPECT_EQ(runtime->classNamed("TestPuppy"), puppy);
    // A name already registered gives no class.
    EXPECT_FALSE(runtime->registerClass("TestPuppy", nullptr));
    EXPECT_FALSE(runtime->registerClass("TestDog", nullptr));  // a defined name is taken too
    Puppy bit;
    bit.name = "bit";
    EXPECT_EQ((send<std::string>(*puppy, bit, "describe")), "an bit");  // two conversions up
    EXPECT_EQ((send<int, int>(*puppy, bit, "wag", 1)), 1);
}

TEST_F(ObjectRuntimeTest, AssociatedObjectsAreHeldPerObjectAndKey) {
    // Keys are matched by address, so these two distinct statics are separate keys.
    static const char kColour = 0;
    static const char kSize = 0;
    auto objects = AssociatedObjects::instance();
    auto first = std::make_shared<Dog>();
    auto second = std::make_shared<Dog>();

    objects->set(first, &kColour, std::string("brown"));
    objects->set(first, &kSize, 3);
    objects->set(second, &kColour, std::string("black"));
    EXPECT_EQ(objects->value<std::string>(first, &kColour), "brown");
    EXPECT_EQ(objects->value<int>(first, &kSize), 3);
    EXPECT_EQ(objects->value<std::string>(second, &kColour), "black");
    // A value stored as a string cannot be read as an int.
    EXPECT_FALSE(objects->value<int>(first, &kColour));  // another type
    EXPECT_FALSE(objects->value<int>(second, &kSize));

    objects->set(first, &kColour, std::string("grey"));
    EXPECT_EQ(objects->value<std::string>(first, &kColour), "grey");
    // Storing an empty std::any removes the entry.
    objects->set(first, &kColour, std::any());
    EXPECT_FALSE(objects->get(first, &kColour).has_value());
    // removeAll drops every value stored for that object.
    objects->removeAll(second);
    EXPECT_FALSE(objects->get(second, &kColour).has_value());
}

TEST_F(ObjectRuntimeTest, AssociatedValuesAreReleasedWithTheirObject) {
    static const char kFriend = 0;
    auto objects = AssociatedObjects::instance();
    auto held = std::make_shared<Animal>();
    std::weak_ptr<Animal> watch = held;
    {
        auto owner = std::make_shared<Dog>();
        // The associated value holds another reference to held, so the object stays alive after
        // the local pointer is reset.
        objects->set(owner, &kFriend, std::shared_ptr<Animal>(held));
        held.reset();
        EXPECT_FALSE(watch.expired());  // retained
        EXPECT_EQ(objects->objectCount(), 1u);
    }
    // When owner is destroyed, its entry goes too, and the value it held is released.
    EXPECT_EQ(objects->objectCount(), 0u);
    EXPECT_TRUE(watch.expired());
    // A new object never sees the values of a dead one, even at the same address.
    auto fresh = std::make_shared<Dog>();
    EXPECT_FALSE(objects->get(fresh, &kFriend).has_value());
}

TEST_F(ObjectRuntimeTest, ExtensionsLoadWithTheirClass) {
    int before = catLoads;
    auto cat = cls("TestCat");
    // Looking the class up builds it and runs its extension once.
    EXPECT_EQ(catLoads, before + 1);
    EXPECT_TRUE(cat->ownMethod("purr"));
    cls("TestCat");
    EXPECT_EQ(catLoads, before + 1);  // once per build
    foundation::Instances::reset();
    // After the reset the class is built again, and the extension runs again.
    EXPECT_TRUE(cls("TestCat")->ownMethod("purr"));
    EXPECT_EQ(catLoads, before + 2);
    // An extension alone creates no class.
    EXPECT_FALSE(cls("TestNobody"));
    EXPECT_EQ(ClassExtension::forClass("TestCat").size(), 1u);
}

TEST_F(ObjectRuntimeTest, BodiesForAnyReceiverSendOnToTheSameObject) {
    auto dog = cls("TestDog");
    auto animal = cls("TestAnimal");
    // Written without knowing the C++ type, like an extension wrapping a platform operation.
    auto loud = implementation<Receiver, std::string>([weak = std::weak_ptr<Class>(animal)](Receiver& self) {
        return send<std::string>(*weak.lock(), self, "describe") + "!";
    });
    ASSERT_TRUE(animal->addMethod("shout", loud, "@@:"));
    Dog rex;
    rex.name = "rex";
    // TestDog inherits "shout", and "describe" still sees rex, so the answer is "an rex!".
    EXPECT_EQ((send<std::string>(*dog, rex, "shout")), "an rex!");
    Animal generic;
    EXPECT_EQ((send<std::string>(*animal, generic, "shout")), "an animal!");
    // A receiver that stands for another type converts like the object itself.
    Receiver any{&rex, &typeid(Dog)};
    EXPECT_EQ((send<int, int>(*dog, any, "wag", 4)), 4);
}

}  // namespace
}  // namespace platform::objrt
