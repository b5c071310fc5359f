/*
 * Test helpers that write controller lifecycle, containment and navigation-delegate callbacks into
 * one shared Record in call order. A test can then check how appearance, parent moves and delegate
 * events interleave with a single comparison. Both classes keep a reference to the Record rather
 * than a copy, so the record must outlive them. nameOf lets delegate lines use a recording
 * controller's name.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewController.h"

namespace kestrane::test {

// One shared list of what happened, in order.
using Record = std::vector<std::string>;

// A controller that writes its appearance and containment callbacks into a record as "<name> <call>".
class RecordingController : public platform::uikit::UIViewController {
public:
    // Keeps a reference to record, which the caller must keep alive for as long as the controller
    // exists.
    RecordingController(std::string name, Record& record) : name_(std::move(name)), record_(record) {}
    static std::shared_ptr<RecordingController> make(std::string name, Record& record) {
        return std::make_shared<RecordingController>(std::move(name), record);
    }

    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    // A null parent means the controller is being removed from its container, so it is noted as
    // "willMove(nil)".
    void willMoveToParentViewController(const std::shared_ptr<UIViewController>& p) override {
        note(p ? "willMove" : "willMove(nil)");
    }
    void didMoveToParentViewController(const std::shared_ptr<UIViewController>& p) override {
        note(p ? "didMove" : "didMove(nil)");
    }
    void didReceiveMemoryWarning() override { note("memoryWarning"); }
    const std::string& name() const { return name_; }

private:
    // Writes entries as "<name> <call>", for example "root willAppear".
    void note(const std::string& what) { record_.push_back(name_ + " " + what); }
    std::string name_;
    Record& record_;
};

// A navigation delegate that writes "delegate willShow <name>" and "delegate didShow <name>".
class RecordingNavigationDelegate : public platform::uikit::UINavigationControllerDelegate {
public:
    // Stores a reference to the caller's record, which must outlive the delegate.
    explicit RecordingNavigationDelegate(Record& record) : record_(record) {}
    void navigationControllerWillShowViewController(platform::uikit::UINavigationController&,
                                                    const std::shared_ptr<platform::uikit::UIViewController>& c,
                                                    bool) override {
        record_.push_back("delegate willShow " + nameOf(c));
    }
    void navigationControllerDidShowViewController(platform::uikit::UINavigationController&,
                                                   const std::shared_ptr<platform::uikit::UIViewController>& c,
                                                   bool) override {
        record_.push_back("delegate didShow " + nameOf(c));
    }
    // A recording controller yields its own name, any other controller its class name, and a null
    // pointer "nil".
    static std::string nameOf(const std::shared_ptr<platform::uikit::UIViewController>& c) {
        auto r = std::dynamic_pointer_cast<RecordingController>(c);
        return r ? r->name() : c ? c->className() : "nil";
    }

private:
    Record& record_;
};

}  // namespace kestrane::test
