/*
 * Schedules a document's animation-frame callbacks on the main run loop. request puts callbacks
 * into pending_ and arms a single timer for the next refresh boundary. runFrame moves them to
 * running_ and fires them in id order with one stamp. The weak-pointer natives let script call in
 * without keeping the object alive.
 */
#include "platform/web/PageFrames.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::web {

using foundation::Log;
using foundation::RunLoop;
using foundation::TimePoint;
using js::JSContext;
using js::JSValue;

std::shared_ptr<PageFrames> PageFrames::create(Fire fire, Name name, TimePoint origin) {
    return std::make_shared<PageFrames>(std::move(fire), std::move(name), origin);
}

PageFrames::~PageFrames() { RunLoop::cancelInMain(armed_); }

int64_t PageFrames::request(const JSValue& callback) {
    if (closed_) return 0;
    // Callbacks still waiting in the frame that is running count as well, so with 1000 waiting the
    // 1001st gets 0. The refusal is logged once per object.
    if (pendingCount() >= kMaxPending) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            Log::warning(foundation::str("The page ", name_ ? name_() : std::string("(unnamed)"), " has ", kMaxPending,
                                         " animation frame callbacks waiting; it gets no more until a frame has run"));
        }
        return 0;
    }
    // Ids start at 1 and are never reused, so 0 can mean "none made".
    int64_t id = nextId_++;
    pending_.emplace(id, callback);
    arm();
    return id;
}

void PageFrames::cancel(int64_t id) {
    // The callback's value goes after the bookkeeping is consistent.
    JSValue gone;
    if (auto it = pending_.find(id); it != pending_.end()) {
        gone = std::move(it->second);
        pending_.erase(it);
    } else if (auto running = running_.find(id); running != running_.end()) {
        gone = std::move(running->second);
        running_.erase(running);
    }
    // Once nothing waits for the next frame, its timer is dropped. Removing an id from running_
    // keeps the frame now running from firing it.
    if (pending_.empty()) {
        RunLoop::cancelInMain(armed_);
        armed_ = 0;
    }
}

void PageFrames::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused) {
        RunLoop::cancelInMain(armed_);
        armed_ = 0;
    } else {
        arm();
    }
}

void PageFrames::close() {
    closed_ = true;
    // Moving the maps into locals makes the callback values go at return, after the state is
    // consistent. The clear calls reset the moved-from maps.
    auto pending = std::move(pending_);
    auto running = std::move(running_);
    pending_.clear();
    running_.clear();
    RunLoop::cancelInMain(armed_);
    armed_ = 0;
}

// The clock counts nanoseconds, so a time 33,333,334 after the origin gives 33.333334 ms.
double PageFrames::sinceOrigin(TimePoint time) const { return static_cast<double>((time - origin_).count()) / 1e6; }

void PageFrames::arm() {
    // Arms at most one timer, and none while paused, closed or with nothing waiting.
    if (armed_ || paused_ || closed_ || pending_.empty()) return;
    auto& loop = RunLoop::main();
    // The display's next refresh after now: a frame never runs twice at one time.
    TimePoint next = (loop.now() / kFrameInterval + 1) * kFrameInterval;
    std::weak_ptr<PageFrames> weak = weak_from_this();
    armed_ = loop.postAt(next, [weak] {
        if (auto self = weak.lock()) self->runFrame();
    });
}

void PageFrames::runFrame() {
    armed_ = 0;
    if (closed_ || paused_) return;
    // Keeps the object alive through the callbacks, even if one of them drops its last owner.
    auto keep = shared_from_this();
    // The frame's time: the refresh it was armed for, whenever the loop got to it.
    TimePoint now = RunLoop::main().now();
    // With now at 50,000,010, the stamp uses 50,000,001.
    double stamp = sinceOrigin(now / kFrameInterval * kFrameInterval);
    // Requests made from a callback land in the fresh pending_ and wait for the next frame.
    running_ = std::move(pending_);
    pending_.clear();
    // Stops as soon as a callback closes the document.
    while (!running_.empty() && !closed_) {
        auto first = running_.begin();
        JSValue callback = std::move(first->second);
        running_.erase(first);
        fire_(callback, stamp);
    }
    running_.clear();
    // Arms again for any callbacks that were requested during this frame.
    arm();
}

void PageFrames::addNatives(JSContext::NativeFunctions& natives, std::weak_ptr<PageFrames> frames) {
    natives.emplace_back("requestFrame", [frames](JSContext& context, const JSContext::Arguments& arguments) {
        auto self = frames.lock();
        // A missing argument or a destroyed object answers 0, as a refused request does.
        double id = self && !arguments.empty() ? static_cast<double>(self->request(arguments[0])) : 0;
        return JSValue::fromNumber(context, id);
    });
    natives.emplace_back("cancelFrame", [frames](JSContext& context, const JSContext::Arguments& arguments) {
        if (auto self = frames.lock(); self && !arguments.empty()) {
            // An id that matches no callback is ignored.
            self->cancel(static_cast<int64_t>(arguments[0].toNumber()));
        }
        return JSValue::undefined(context);
    });
    // Milliseconds since the time origin, and the origin's wall-clock time.
    natives.emplace_back("sinceOrigin", [frames](JSContext& context, const JSContext::Arguments&) {
        auto self = frames.lock();
        return JSValue::fromNumber(context, self ? self->sinceOrigin(RunLoop::main().now()) : 0);
    });
}

}  // namespace platform::web
