/*
 * Tests the notification center returned by defaultCenter. Observers register under a name, where
 * the empty name hears every post, and may be limited to one sender. post delivers a Notification
 * carrying the name, sender, a typed value and a JSON userInfo. The tests fix delivery order,
 * sender filtering, and what happens when an observer removes, adds or posts during a post. They
 * also check how tokens behave after removal and that Instances::reset clears the center. The
 * fixture's recorder appends "label:name" to calls, so tests compare calls with an expected order.
 */
#include "support/RuntimeTest.h"

#include <string>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"

using namespace platform::foundation;

namespace kestrane::test {

namespace {

struct Sender {
    std::string tag;
};

}  // namespace

class NotificationCenterTest : public RuntimeTest {
protected:
    // All tests share this one center, so an observer added here stays until it is removed or
    // until Instances::reset.
    NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
    // Observer that records "<label>:<notification name>".
    NotificationCenter::Observer recorder(const std::string& label) {
        // The lambda captures this, so it writes into the fixture's calls and must not be called
        // after the fixture is gone. label is copied in.
        return [this, label](const Notification& n) { calls.push_back(label + ":" + n.name); };
    }
    std::vector<std::string> calls;
};

TEST_F(NotificationCenterTest, DeliversByNameInTheOrderObserversWereAdded) {
    center().addObserver("A", recorder("first"));
    center().addObserver("B", recorder("other"));
    center().addObserver("A", recorder("second"));
    // The empty name matches every notification. It runs after the named observers here because it
    // was added last: delivery follows the order of adding.
    center().addObserver("", recorder("any"));

    center().post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:A", "second:A", "any:A"}));

    calls.clear();
    center().post("B");
    EXPECT_EQ(calls, (std::vector<std::string>{"other:B", "any:B"}));

    calls.clear();
    center().post("C");
    EXPECT_EQ(calls, (std::vector<std::string>{"any:C"}));
    // observerCount counts only the exact name, so the empty-name observer is counted for neither
    // A nor C.
    EXPECT_EQ(center().observerCount("A"), 2u);
    EXPECT_EQ(center().observerCount("C"), 0u);
}

TEST_F(NotificationCenterTest, ObserverOfOneSenderIgnoresOtherSenders) {
    auto one = std::make_shared<Sender>(Sender{"one"});
    auto two = std::make_shared<Sender>(Sender{"two"});
    std::vector<std::string> fromOne, fromAny;
    // Passing one.get() limits this observer to posts whose sender is that same object. Posts from
    // two or with no sender skip it.
    center().addObserver("N", one.get(), [&](const Notification& n) {
        // objectAs gives null when there is no sender or it is not a Sender, hence the "none"
        // branch.
        auto sender = n.objectAs<Sender>();
        fromOne.push_back(sender ? sender->tag : "none");
    });
    center().addObserver("N", [&](const Notification& n) {
        auto sender = n.objectAs<Sender>();
        fromAny.push_back(sender ? sender->tag : "none");
    });

    center().post("N", one);
    center().post("N", two);
    center().post("N");

    EXPECT_EQ(fromOne, (std::vector<std::string>{"one"}));
    EXPECT_EQ(fromAny, (std::vector<std::string>{"one", "two", "none"}));
}

TEST_F(NotificationCenterTest, CarriesUserInfoAndValueObjects) {
    boost::json::object received;
    const std::string* value = nullptr;
    std::string copied;
    center().addObserver("V", [&](const Notification& n) {
        received = n.userInfo;
        // valueAs returns a pointer, so the text is copied out rather than the pointer being kept
        // past the call. The int lookup below returns null because the value is a string.
        value = n.valueAs<std::string>();
        if (value) copied = *value;
        EXPECT_EQ(n.sender, nullptr);
        EXPECT_EQ(n.objectAs<Sender>(), nullptr);
        EXPECT_EQ(n.valueAs<int>(), nullptr);
    });
    // postValue is given no sender, which the checks inside the observer assert.
    center().postValue("V", std::string("http://h/x"), {{"key", 1}});
    EXPECT_EQ(received, (boost::json::object{{"key", 1}}));
    EXPECT_EQ(copied, "http://h/x");
}

TEST_F(NotificationCenterTest, ObserverThatRemovesItselfIsNotCalledAgain) {
    NotificationCenter::Token self;
    int selfCalls = 0;
    // self is captured by reference and assigned when addObserver returns, so the lambda holds the
    // real token by the first post.
    self = center().addObserver("N", [&](const Notification&) {
        ++selfCalls;
        center().removeObserver(self);
    });
    center().addObserver("N", recorder("after"));

    center().post("N");
    center().post("N");

    EXPECT_EQ(selfCalls, 1);
    // removeObserver cleared the token it was given, here the captured self.
    EXPECT_FALSE(self);
    EXPECT_EQ(calls, (std::vector<std::string>{"after:N", "after:N"}));
    EXPECT_EQ(center().observerCount("N"), 1u);
}

TEST_F(NotificationCenterTest, ObserverRemovedByAnEarlierOneDuringAPostIsSkipped) {
    NotificationCenter::Token later, earlier;
    earlier = center().addObserver("N", recorder("earlier"));
    center().addObserver("N", [&](const Notification& n) {
        calls.push_back("remover:" + n.name);
        // later has not yet run in this post, so removing it keeps it from being called now as
        // well as later.
        center().removeObserver(later);
        center().removeObserver(earlier);  // already called: no effect on this post
    });
    later = center().addObserver("N", recorder("later"));

    center().post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"earlier:N", "remover:N"}));

    calls.clear();
    center().post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"remover:N"}));
}

TEST_F(NotificationCenterTest, ObserverAddedDuringAPostHearsOnlyLaterPosts) {
    bool added = false;
    center().addObserver("N", [&](const Notification& n) {
        calls.push_back("adder:" + n.name);
        if (!added) {
            added = true;
            // added limits this to one new observer, and the new one is not called in the post
            // that added it.
            center().addObserver("N", recorder("new"));
        }
    });

    center().post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:N"}));

    calls.clear();
    center().post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:N", "new:N"}));
}

TEST_F(NotificationCenterTest, ObserverMayPostAgainFromInsideAPost) {
    center().addObserver("outer", [&](const Notification& n) {
        calls.push_back("outer:" + n.name);
        // The nested post is delivered in full before the outer observer returns, so "inner:inner"
        // follows "outer:outer".
        center().post("inner");
    });
    center().addObserver("inner", recorder("inner"));
    center().post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer:outer", "inner:inner"}));
}

TEST_F(NotificationCenterTest, RemovingResetsTheTokenAndIsSafeToRepeat) {
    NotificationCenter::Token empty;
    EXPECT_FALSE(empty);
    center().removeObserver(empty);  // nothing to remove

    auto a = center().addObserver("N", recorder("a"));
    auto b = center().addObserver("N", recorder("b"));
    EXPECT_TRUE(a);
    EXPECT_FALSE(a == b);
    auto copyOfA = a;

    center().removeObserver(a);
    EXPECT_FALSE(a);
    // Removal resets the token to the default value, which compares false.
    EXPECT_EQ(a, NotificationCenter::Token());
    // A stale copy of the token removes nothing else.
    center().removeObserver(copyOfA);
    EXPECT_FALSE(copyOfA);
    // Removing a cleared token does nothing, so b is still the only observer.
    center().removeObserver(a);

    center().post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"b:N"}));
    EXPECT_EQ(center().observerCount("N"), 1u);
}

TEST_F(NotificationCenterTest, ProcessResetDropsEveryObserver) {
    center().addObserver("N", recorder("old"));
    // Instances::reset also empties the default center, so a later post reaches no one.
    Instances::reset();
    center().post("N");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(center().observerCount("N"), 0u);
}

}  // namespace kestrane::test
