#pragma once

// Scripts that never give the main thread back, each in its own way. Every one
// counts its rounds in the global `n` and, once started, never stops by itself.
// The pages' tests, the API's hostile pages and the `kestrane run` signal tests
// open them all.

namespace kestrane::test {

struct RunawayScript {
    const char* name;
    const char* script;
};

// In one run: loops the engine runs without returning to native code between
// rounds. The first four are chains of microtasks, each job short.
inline constexpr RunawayScript kRunawayScripts[] = {
    {"queueMicrotask", "var n = 0; function f() { n++; queueMicrotask(f); } f();"},
    {"promise", "var n = 0; function f() { n++; Promise.resolve().then(f); } f();"},
    {"await", "var n = 0; (async function () { for (;;) { n++; await null; } })();"},
    // The observer's callback changes what it observes: a new record each time.
    {"observer",
     "var n = 0; var target = document.createElement('div'); document.body.appendChild(target);"
     " new MutationObserver(function () { n++; target.setAttribute('data-n', n); })"
     ".observe(target, {attributes: true}); target.setAttribute('data-n', 0);"},
    // A listener that dispatches its event again, twice: each level of the
    // recursion, once the stack is full, makes two more.
    {"dispatch",
     "var n = 0; onerror = function () { return true; }; var t = new EventTarget();"
     " t.addEventListener('x', function () { n++; t.dispatchEvent(new Event('x')); t.dispatchEvent(new Event('x')); });"
     " t.dispatchEvent(new Event('x'));"},
    // The same through the events the engine fires itself: two fields whose
    // "focus" listeners move the focus to each other.
    {"focus",
     "var n = 0; onerror = function () { return true; }; var a = document.createElement('input');"
     " var b = document.createElement('input'); document.body.append(a, b);"
     " a.addEventListener('focus', function () { n++; b.focus(); a.blur(); b.focus(); });"
     " b.addEventListener('focus', function () { n++; a.focus(); b.blur(); a.focus(); }); a.focus();"},
    {"spin", "var n = 0; for (;;) n++;"},
};

// In slices: each run ends by itself, the next comes straight after.
inline constexpr RunawayScript kSlicedScripts[] = {
    // Every timer callback runs for `slice` seconds, one after another.
    {"busy timers",
     "var n = 0; setInterval(function () { n++; var end = Date.now() + slice * 1000; while (Date.now() < end) {} }, 0);"},
    // Every callback spins until the watchdog ends it.
    {"spinning interval", "var n = 0; setInterval(function () { n++; for (;;) {} }, 0);"},
};

}  // namespace kestrane::test
