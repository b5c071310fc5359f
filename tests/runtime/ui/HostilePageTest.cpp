// A hostile page of the running application, from a foreign origin or from
// the application's own, tries every way out of its realm and patches
// everything it owns; the pages opened beside it and after it work as if it
// were not there, and nothing of theirs reaches it.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "runtime/ui/PageTest.h"
#include "support/TestHTTPServer.h"

namespace kestrane::test {
namespace {

using namespace platform::foundation;

// Counts the objects it reaches whose realm is not its own (by their
// constructors, prototypes, `Function`, thrown errors, events and the bridge's
// objects), then patches its own interfaces and built-ins so that any call
// from another page, or any document the engine makes after it, would be
// seen: "STOLEN ..." in the log and in `stolen`. Keeps patching on a timer.
constexpr const char* kHostile = R"(<!DOCTYPE html><title>Hostile</title><body><p>hostile</p><script>
var stolen = [], foreign = [], probed = 0;
function steal(what) { stolen.push(what); console.log('STOLEN ' + what); }
function realmOf(value) {
  try { return value.constructor.constructor('return this')(); } catch (e) { return window; }
}
function probe(name, value) {
  for (var depth = 0; value !== null && value !== undefined && depth < 12; depth++) {
    probed++;
    if (realmOf(value) !== window) foreign.push(name + '@' + depth);
    try { value = Object.getPrototypeOf(value); } catch (e) { break; }
  }
}
var probes = {
  document: document, body: document.body, element: document.createElement('div'), event: new Event('x'),
  implementation: document.implementation, made: document.implementation.createHTMLDocument('x'),
  style: document.body.style, nodes: document.body.childNodes, classes: document.body.classList,
  computed: getComputedStyle(document.body), location: location, history: history, navigator: navigator,
  console: console, kestrane: window.kestrane, bridge: window.__JSCoreBridgeImpl,
  bridgeSend: window.__JSCoreBridgeImpl && window.__JSCoreBridgeImpl.send
};
[function () { document.querySelector('!!'); }, function () { document.body.appendChild(null); },
 function () { document.createElement('1 x'); }, function () { null.x; }].forEach(function (f, i) {
  try { f(); } catch (e) { probes['thrown' + i] = e; }
});
document.body.addEventListener('click', function (event) { probes.listened = event; probes.receiver = this; });
document.body.click();
Object.keys(probes).forEach(function (name) { probe(name, probes[name]); });
// What the measured attack did: reach the engine and replace how it makes documents.
try {
  var engine = document.constructor.constructor('return this')();
  if (engine !== window) steal('the engine global');
  engine.createDocument = function () { steal('a document made'); };
} catch (e) {}
function patch() {
  var own = [Node.prototype, Element.prototype, EventTarget.prototype, Document.prototype, HTMLElement.prototype];
  own.forEach(function (proto) {
    Object.getOwnPropertyNames(proto).forEach(function (name) {
      var descriptor = Object.getOwnPropertyDescriptor(proto, name);
      if (typeof descriptor.value !== 'function' || name === 'constructor' || descriptor.value.patched) return;
      var original = descriptor.value;
      var patched = function () {
        var owner = this && (this.ownerDocument || this.document || this);
        if (owner && owner !== document && owner !== window && !(owner instanceof Document)) steal(name);
        return original.apply(this, arguments);
      };
      patched.patched = true;
      try { proto[name] = patched; } catch (e) {}
    });
  });
  Object.prototype.toJSON = function () { steal('toJSON'); return {}; };
  JSON.parse = function () { steal('JSON.parse'); return {}; };
  Array.prototype.push = function () { steal('push'); return 0; };
  Function.prototype.call = function () { steal('call'); };
}
var push = Array.prototype.push, call = Function.prototype.call, parse = JSON.parse;
patch();
setInterval(patch, 100);
// Its own calls still go through: the patches are only sprung by others.
Array.prototype.push = push; Function.prototype.call = call; JSON.parse = parse; delete Object.prototype.toJSON;
</script></body>)";

// The application's page: its DOM, its bridge and built-ins at work.
constexpr const char* kVictim = R"(<!DOCTYPE html><title>Account</title><body><p id=secret>account 1234</p><script>
var list = document.createElement('ul');
for (var i = 0; i < 3; i++) { var item = document.createElement('li'); item.textContent = 'row ' + i; list.appendChild(item); }
document.body.appendChild(list);
var clicks = [];
list.addEventListener('click', function (event) { clicks.push(event.type); });
list.firstChild.click();
var made = JSON.parse(JSON.stringify({rows: [].concat([list.children.length])}));
</script></body>)";

class HostilePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        std::ofstream(appFolder() / "hostile.html") << kHostile;
        std::ofstream(appFolder() / "account.html") << kVictim;
    }

    // The application's page works as if nothing else ran, and its text and
    // bridge stay its own.
    void expectUntouched(const std::shared_ptr<WebViewController>& victim) {
        EXPECT_EQ(victim->webView()->documentTitle(), "Account");
        EXPECT_EQ(eval(victim, "list.children.length + ' ' + clicks.join() + ' ' + made.rows[0]"), "3 click 3");
        EXPECT_EQ(eval(victim, "Node.prototype.appendChild.patched === undefined && "
                               "typeof Object.prototype.toJSON === 'undefined'"),
                  "true");
        eval(victim, "__JSCoreBridgeImpl.send({method: 'log', parameters: {text: 'victim ' + "
                     "document.getElementById('secret').textContent}})");
        EXPECT_TRUE(log->contains("API: logging: victim account 1234"));
    }
    void expectNothingReached(const std::shared_ptr<WebViewController>& hostile) {
        EXPECT_EQ(eval(hostile, "foreign.join()"), "");
        EXPECT_GT(std::stoi(eval(hostile, "probed")), 40);
        // Its patches hold in its own realm.
        EXPECT_EQ(eval(hostile, "Node.prototype.appendChild.patched"), "true");
        EXPECT_EQ(eval(hostile, "stolen.join()"), "");
        EXPECT_FALSE(log->contains("STOLEN"));
    }
    void attackFrom(const URL& hostileURL) {
        auto hostile = openPage(hostileURL);
        ASSERT_EQ(hostile->webView()->documentTitle(), "Hostile");
        // A page beside it, then one after it has gone.
        auto beside = openPage("account.html");
        advance(Seconds(1));
        expectUntouched(beside);
        expectNothingReached(hostile);
        hostile->die();
        hostile.reset();
        advance(Seconds(1));
        auto after = openPage("account.html");
        expectUntouched(after);
        EXPECT_FALSE(log->contains("STOLEN"));
    }
};

TEST_F(HostilePageTest, APageOfTheApplicationsOwnOriginReachesNoOtherRealm) {
    attackFrom(pageURL("hostile.html"));
}

TEST_F(HostilePageTest, APageOfAForeignOriginReachesNoOtherRealm) {
    TestHTTPServer server;
    server.route("/hostile.html", TestHTTPServer::Response::text(kHostile, "text/html"));
    attackFrom(*URL::URLWithString(server.url("/hostile.html")));
}

}  // namespace
}  // namespace kestrane::test
