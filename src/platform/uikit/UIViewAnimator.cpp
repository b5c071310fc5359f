/*
 * Tracks view animations from the start of their change step until they finish. begin opens a step
 * and a record, and while steps are open, noteChange attaches each changed view to every open
 * step. commit closes the step and schedules finish after delay plus duration on the main run
 * loop. finish removes the animation, posts the stop notification and calls the completion.
 * cancelAnimationsOfView ends a view's committed animations early with finished set to false.
 */
#include "platform/uikit/UIViewAnimator.h"

#include <algorithm>

#include "platform/foundation/Instances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIView.h"

namespace platform::uikit {

namespace {
// The animator whose change step is open, if any; kept outside the instance so
// that every view setter can ask cheaply.
UIViewAnimator* capturing = nullptr;
}  // namespace

UIViewAnimator::~UIViewAnimator() {
    // Clearing it keeps noteChange from reaching a destroyed animator.
    if (capturing == this) capturing = nullptr;
}

UIViewAnimator& UIViewAnimator::shared() { return *foundation::Instances::get<UIViewAnimator>(); }

UIViewAnimator::Running* UIViewAnimator::find(AnimationId id) {
    for (auto& r : running_)
        if (r.id == id) return &r;
    return nullptr;
}

UIViewAnimationRecord* UIViewAnimator::openRecord(AnimationId id) {
    // Only records whose change step is still open can be edited; a committed id yields null.
    if (std::find(open_.begin(), open_.end(), id) == open_.end()) return nullptr;
    for (auto& rec : records_)
        if (rec.id == id) return &rec;
    return nullptr;
}

bool UIViewAnimator::isRunning(AnimationId id) const {
    return std::any_of(running_.begin(), running_.end(), [&](const Running& r) { return r.id == id; });
}

UIViewAnimator::AnimationId UIViewAnimator::begin(UIViewAnimationRecord record) {
    record.id = nextId_++;
    record.startTime = UIEvent::currentTimestamp();
    if (record.duration < 0) record.duration = 0;
    if (record.delay < 0) record.delay = 0;
    Running running;
    running.id = record.id;
    running.name = record.name;
    if (auto view = record.view.lock()) running.views.push_back(view);
    running_.push_back(std::move(running));
    records_.push_back(record);
    open_.push_back(record.id);
    // Records whose change step is open are still written to; they stay.
    for (auto it = records_.begin(); records_.size() > kKeptRecords && it != records_.end();) {
        if (std::find(open_.begin(), open_.end(), it->id) == open_.end()) it = records_.erase(it);
        else ++it;
    }
    capturing = this;
    return record.id;
}

void UIViewAnimator::noteChange(UIView& view) {
    if (!capturing || capturing->open_.empty()) return;
    auto weak = view.weak_from_this();
    // A view not owned by a shared_ptr has no weak link to keep, so it is not tracked.
    if (weak.expired()) return;
    // Every open change step takes the view (nested blocks animate together).
    for (auto id : capturing->open_) {
        auto r = capturing->find(id);
        if (!r) continue;
        bool known = std::any_of(r->views.begin(), r->views.end(),
                                 [&](const std::weak_ptr<UIView>& v) { return v.lock().get() == &view; });
        if (!known) r->views.push_back(weak);
    }
}

void UIViewAnimator::commit(AnimationId id, Completion completion) {
    open_.erase(std::remove(open_.begin(), open_.end(), id), open_.end());
    if (open_.empty() && capturing == this) capturing = nullptr;
    auto r = find(id);
    // An animation already finished or cancelled has no running entry, and the completion is then
    // dropped.
    if (!r) return;
    r->completion = std::move(completion);
    r->committed = true;
    double wait = 0;
    auto rec = std::find_if(records_.rbegin(), records_.rend(), [id](const UIViewAnimationRecord& r) { return r.id == id; });
    // wait stays 0 when the record is missing; e.g. delay 0.2 and duration 0.3 finish 0.5 s after
    // commit.
    if (rec != records_.rend()) wait = rec->delay + rec->duration;
    boost::json::object info;
    if (!r->name.empty()) info["name"] = r->name;
    foundation::NotificationCenter::defaultCenter().post(UIViewAnimationDidCommitNotification, info);
    // The notification's observers may have cancelled it.
    if (auto again = find(id); again && !again->timer)
        again->timer = foundation::RunLoop::main().postAfter(foundation::Seconds(wait), [this, id] {
            // Zeroing the timer first keeps finish from cancelling the very timer that is firing.
            if (auto r = find(id)) r->timer = 0;
            finish(id, true);
        });
}

UIViewAnimator::AnimationId UIViewAnimator::run(UIViewAnimationRecord record, Completion completion) {
    auto id = begin(std::move(record));
    commit(id, std::move(completion));
    return id;
}

void UIViewAnimator::finish(AnimationId id, bool finished) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.id == id; });
    if (it == running_.end()) return;
    Running done = std::move(*it);
    // Removed before notifying, so observers and the completion see it as no longer running, and a
    // second finish for the id does nothing.
    running_.erase(it);
    if (done.timer) foundation::RunLoop::main().cancel(done.timer);
    boost::json::object info;
    if (!done.name.empty()) info["name"] = done.name;
    info["finished"] = finished;
    foundation::NotificationCenter::defaultCenter().post(UIViewAnimationDidStopNotification, info);
    if (done.completion) done.completion(finished);
}

void UIViewAnimator::finishSoon(AnimationId id, bool finished) {
    auto r = find(id);
    // Animations still in their change step are not ended here. Any pending timer is replaced, so
    // the zero-delay finish comes before the planned one.
    if (!r || !r->committed) return;
    if (r->timer) foundation::RunLoop::main().cancel(r->timer);
    r->timer = foundation::RunLoop::main().postAfter(foundation::Seconds(0), [this, id, finished] {
        if (auto r = find(id)) r->timer = 0;
        finish(id, finished);
    });
}

void UIViewAnimator::cancelAnimationsOfView(const UIView& view) {
    std::vector<AnimationId> hit;
    for (auto& r : running_)
        for (auto& v : r.views)
            if (v.lock().get() == &view) {
                hit.push_back(r.id);
                break;
            }
    for (auto id : hit) finishSoon(id, false);
}

}  // namespace platform::uikit
