#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/js/JSContext.h"
#include "platform/js/JSValue.h"

namespace platform::web {

// The animation frames of one document (`requestAnimationFrame`) on the main
// run loop's clock, as a phone's display drives them:
// - frames come at a steady 60 Hz, on boundaries of the clock shared by every
//   document (the display's), and all callbacks asked for before a frame run
//   in it, in the order asked, with the same time stamp: the frame's time in
//   milliseconds since the document's time origin (as `performance.now()`);
// - a callback that asks again from inside a frame gets the next frame; one
//   cancelled before its frame runs never runs, even in the frame running;
// - at most `kMaxPending` wait at once: a further one is not made (its id is
//   0), and the first refusal is logged with the page's name;
// - while paused (its web view is not in a window) no frame runs; the
//   callbacks wait for the first frame after it is shown again;
// - a closed document's frames never run.
// Main thread only.
class PageFrames : public std::enable_shared_from_this<PageFrames> {
public:
    // Runs one callback of a frame with the frame's time stamp.
    using Fire = std::function<void(const js::JSValue& callback, double timeStamp)>;
    // The page's name for the log (its URL).
    using Name = std::function<std::string()>;

    static constexpr size_t kMaxPending = 1000;
    static constexpr foundation::TimePoint kFrameInterval{16'666'667};

    // `origin`: the document's time origin on the main run loop's clock.
    static std::shared_ptr<PageFrames> create(Fire fire, Name name, foundation::TimePoint origin);
    ~PageFrames();
    PageFrames(const PageFrames&) = delete;
    PageFrames& operator=(const PageFrames&) = delete;

    // A callback for the next frame; its id (from 1), or 0 when none was made.
    int64_t request(const js::JSValue& callback);
    void cancel(int64_t id);
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Cancels every callback; none is taken afterwards.
    void close();
    size_t pendingCount() const { return pending_.size() + running_.size(); }
    // Milliseconds from the time origin to `time` (of the main run loop's clock).
    double sinceOrigin(foundation::TimePoint time) const;
    foundation::TimePoint origin() const { return origin_; }

    // The window script's natives: "requestFrame", "cancelFrame", "timeOrigin".
    static void addNatives(js::JSContext::NativeFunctions& natives, std::weak_ptr<PageFrames> frames);

    // Only `create` makes one (make_shared needs the constructor public).
    PageFrames(Fire fire, Name name, foundation::TimePoint origin)
        : fire_(std::move(fire)), name_(std::move(name)), origin_(origin) {}

private:
    void arm();
    void runFrame();

    Fire fire_;
    Name name_;
    foundation::TimePoint origin_;
    // Callbacks for the next frame, and those of the frame running, by id.
    std::map<int64_t, js::JSValue> pending_;
    std::map<int64_t, js::JSValue> running_;
    int64_t nextId_ = 1;
    foundation::RunLoop::TimerId armed_ = 0;
    bool paused_ = false;
    bool closed_ = false;
    bool refusalLogged_ = false;
};

}  // namespace platform::web
