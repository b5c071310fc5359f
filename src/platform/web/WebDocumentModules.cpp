// A document's module scripts: the web view's side of them. The realm's
// loader (dom/page/ModuleLoader.js) keeps the module map, links and
// evaluates; here the modules are fetched (the runtime's URL loading, the
// file rule and the bound of a document), compiled (dom/modules/Compiler.js
// in the engine's context) and the script elements run in the document's
// order, with their "load" and "error" events.
#include "platform/web/WebDocument.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/PageObject.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;

namespace {

// Each module fetch carries the document's user agent under this header field, set in fetchModule.
constexpr const char* kModuleAgentField = "User-Agent";
// The function a classic script's `import()` becomes (a property of the
// window that the page can neither replace nor enumerate).
constexpr std::string_view kImportFunction = "__kestraneImport";

// Keeps the text before the first ';' (all of it when there is none), trimmed and lowercased:
// "Text/JavaScript; charset=utf-8" gives "text/javascript".
std::string mimeEssence(std::string_view type) { return toLower(trim(type.substr(0, type.find(';')))); }

// Text that may hold an `import(`: the word followed by "(" or a comment.
bool mayHoldImport(std::string_view text) {
    // A cheap filter that may pass too much: any "import" counts, even inside a longer word, so
    // long as the next non-blank character is '(' or '/'. A false match only costs one rewrite
    // call. For "import ('a.js')" the blank is skipped and '(' answers true; "import x from"
    // answers false.
    for (size_t at = text.find("import"); at != std::string_view::npos; at = text.find("import", at + 1)) {
        // Six is the length of "import".
        size_t next = at + 6;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
        if (next < text.size() && (text[next] == '(' || text[next] == '/')) return true;
    }
    return false;
}

}  // namespace

// Compares the whole trimmed, lowercased type, so " Module " is a module. Any type other than
// "module" or "importmap" is a classic script if isJavaScript accepts it, and a data block
// otherwise.
WebDocument::Script::Kind WebDocument::Script::kind() const {
    std::string essence = toLower(trim(type));
    if (essence == "module") return Kind::Module;
    if (essence == "importmap") return Kind::ImportMap;
    return isJavaScript() ? Kind::Classic : Kind::Data;
}

// Every loader operation ("prepare", "run", "arrived", "failed", "importMap", "preload") reaches
// the realm's "modules" hook through here, with the operation's name as the first argument.
JSValue WebDocument::modules(std::string_view operation, std::vector<JSValue> arguments) {
    arguments.insert(arguments.begin(), JSValue::fromString(*context_, operation));
    return hook("modules", std::move(arguments));
}

// A classic script's text with its `import()`s made calls of the realm's
// loader, relative to `baseURL`.
std::string WebDocument::preparedClassicScript(std::string_view script, std::string_view baseURL) {
    // A closed document, or text with no likely `import(`, gets its text back unchanged and never
    // reaches the compiler.
    if (closed_ || !mayHoldImport(script)) return std::string(script);
    JSValue compiler = library_->moduleCompiler();
    js::JSResult rewritten = [&] {
        js::JSVirtualMachine::Run run(*context_);
        return compiler.get("rewriteScript")
            .call({JSValue::fromString(*context_, script), JSValue::fromString(*context_, kImportFunction),
                   JSValue::fromString(*context_, baseURL)});
    }();
    // When the rewrite throws or answers something other than a string, the script runs as
    // written.
    if (rewritten.threw() || !rewritten.value().isString()) return std::string(script);
    std::string text = rewritten.value().toString();
    // The import function is installed through the "installImport" hook at most once per document.
    // This happens only after a rewrite has actually changed some text; the size check is the
    // cheap first test.
    if (text.size() != script.size() || text != script) {
        if (!importInstalled_) {
            importInstalled_ = true;
            hook("installImport", {});
        }
    }
    return text;
}

// Answers an array the loader reads. On success it holds the evaluated module value and the
// compiler's "meta" text. On failure it holds null, a message, a line and a column. The failure
// may come from the compiler throwing (reported at 1:1), from the compiler reporting an error with
// its own position, or from evaluating the compiled code.
JSValue WebDocument::compileModule(const std::string& text, const std::string& url) {
    JSContext& context = *context_;
    JSValue answer = JSValue::newArray(context);
    JSValue compiler = library_->moduleCompiler();
    js::JSResult compiled = [&] {
        // The compile is the page's work: its time and memory are the page's.
        js::JSVirtualMachine::Run run(context);
        return compiler.get("compileModule").call({JSValue::fromString(context, text)});
    }();
    auto failure = [&](const std::string& message, double line, double column) {
        answer.set(0u, JSValue::null(context));
        answer.set(1u, JSValue::fromString(context, message));
        answer.set(2u, JSValue::fromNumber(context, line));
        answer.set(3u, JSValue::fromNumber(context, column));
        return answer;
    };
    if (compiled.threw()) return failure(compiled.exception()->message(), 1, 1);
    JSValue result = compiled.value();
    if (result.has("error")) {
        return failure(result.get("error").toString(), result.get("line").toNumber(), result.get("column").toNumber());
    }
    // The compiler's "code" is evaluated under the module's URL. Its value becomes the first
    // entry; an exception comes back below as a failure entry.
    js::JSResult made = context.evaluateUnreported(result.get("code").toString(), url);
    if (made.threw()) {
        const js::JSException& exception = *made.exception();
        std::string message = exception.message();
        // Removes the 13-character prefix, so "SyntaxError: Unexpected token" becomes "Unexpected
        // token".
        if (message.rfind("SyntaxError: ", 0) == 0) message = message.substr(13);
        return failure(message, exception.line().value_or(1), exception.column().value_or(1));
    }
    answer.set(0u, made.value());
    answer.set(1u, JSValue::fromString(context, result.get("meta").toString()));
    return answer;
}

// The failure reaches the loader in a later task, never inside the fetchModule call the loader is
// making. A destroyed or closed document gets nothing.
void WebDocument::postModuleFailure(double id) {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    RunLoop::main().post([weak, id] {
        auto self = weak.lock();
        if (self && !self->closed_) self->modules("failed", {JSValue::fromNumber(*self->context_, id)});
    });
}

// Checks in order: the text must parse as a URL, a file URL needs a file page, and the document's
// bound must not be reached. Each refusal posts a failure; only then does the fetch start.
void WebDocument::fetchModule(const std::string& text, double id) {
    if (closed_) return;
    auto url = URL::URLWithString(text);
    if (!url) {
        postModuleFailure(id);
        return;
    }
    if (url->isFileURL() && !url_.isFileURL()) {
        Log::warning(str("A page's load of ", url->absoluteString(), " refused: only file pages may load files"));
        postModuleFailure(id);
        return;
    }
    // Past the bound the counter still grows, so the warning is logged only once. The fetch that
    // brings the count to 4096 is the last one started; the next sees 4096, logs the warning and
    // fails. Later ones fail without logging.
    if (moduleFetches_ >= kMostModules) {
        if (moduleFetches_++ == kMostModules) {
            Log::warning(str("The page ", url_, " has loaded ", kMostModules, " modules; further ones fail"));
        }
        postModuleFailure(id);
        return;
    }
    ++moduleFetches_;
    net::URLRequest request(*url);
    request.setValue(userAgent_, kModuleAgentField);
    // The loader's id arrives as a number and becomes the key of moduleLoads_, which
    // pendingModuleCount counts.
    auto key = static_cast<uint64_t>(id);
    // The entry exists before the request is sent. The connection is stored only if the entry is
    // still there, since the completion may already have removed it.
    moduleLoads_[key] = ScriptLoad{nullptr, JSValue(), url->absoluteString()};
    std::weak_ptr<WebDocument> weak = weak_from_this();
    auto connection = net::URLConnection::sendAsynchronousRequest(
        request, [weak, key](std::shared_ptr<const net::URLResponse> response, std::string data,
                             std::optional<net::URLError> error) {
            if (auto self = weak.lock()) self->moduleArrived(key, response, data, error);
        });
    if (auto it = moduleLoads_.find(key); it != moduleLoads_.end()) it->second.connection = connection;
}

void WebDocument::moduleArrived(uint64_t id, const std::shared_ptr<const net::URLResponse>& response,
                                const std::string& data, const std::optional<net::URLError>& error) {
    // Unknown ids and closed documents are ignored. The entry is erased before the loader hears of
    // the result.
    auto it = moduleLoads_.find(id);
    if (it == moduleLoads_.end() || closed_) return;
    std::string url = it->second.url;
    moduleLoads_.erase(it);
    // Holds the document alive while the loader's hook runs script in its context.
    auto keep = shared_from_this();
    auto http = std::dynamic_pointer_cast<const net::HTTPURLResponse>(response);
    std::string type = response ? mimeEssence(response->MIMEType()) : "";
    std::optional<std::string> failure;
    // Failures are ranked: a load error, then an HTTP status outside 200 to 299 (responses that
    // are not HTTP skip this check), then a missing or non-JavaScript MIME type. A 404 logs "could
    // not be loaded: the server answered 404".
    if (error) {
        failure = str("could not be loaded: ", *error);
    } else if (http && (http->statusCode() < 200 || http->statusCode() > 299)) {
        failure = str("could not be loaded: the server answered ", http->statusCode());
    } else if (type.empty() || !HTMLDocument::isJavaScriptType(type)) {
        // As browsers check a module's type, strictly.
        failure = str("was not run: expected a JavaScript module script but the server responded with a MIME type of \"",
                      type, "\"");
    }
    JSValue number = JSValue::fromNumber(*context_, static_cast<double>(id));
    if (failure) {
        Log::warning(str("Module script ", url, " of ", url_, " ", *failure));
        modules("failed", {number});
        return;
    }
    modules("arrived", {number, JSValue::fromString(*context_, data)});
}

// The "src" is resolved against the document's URL. An empty or unresolvable one fires "error" at
// the element in a later task and answers 0, which the other module methods treat as an unknown
// id.
uint64_t WebDocument::prepareModuleScript(const Script& script, bool async) {
    if (closed_) return 0;
    JSContext& context = *context_;
    JSValue element = script.element;
    std::optional<URL> url;
    if (script.src) {
        url = URL::URLWithString(*script.src, url_);
        if (script.src->empty() || !url) {
            Log::warning(str("Script source \"", *script.src, "\" of ", url_, " is no URL; skipped"));
            std::weak_ptr<WebDocument> weak = weak_from_this();
            RunLoop::main().post([weak, element] {
                auto self = weak.lock();
                if (self && !self->closed_) self->support("fire", {element, JSValue::fromString(*self->context_, "error")});
            });
            return 0;
        }
    }
    // Script ids and preload ids come from the same counter, so the two maps never share a key.
    uint64_t id = nextModuleScript_++;
    // Only scripts with a "src" count as external; that alone decides whether a successful run
    // fires "load".
    moduleScripts_[id] = ModuleScript{element, url.has_value(), async, false, nullptr};
    std::string base = url_.absoluteString();
    modules("prepare", {JSValue::fromNumber(context, static_cast<double>(id)),
                        url ? JSValue::fromString(context, url->absoluteString()) : JSValue::null(context),
                        url ? JSValue::null(context) : JSValue::fromString(context, script.text),
                        JSValue::fromString(context, base)});
    return id;
}

bool WebDocument::moduleScriptReady(uint64_t id) const {
    auto it = moduleScripts_.find(id);
    return it != moduleScripts_.end() && it->second.ready;
}

// An unknown id (0, or one that has already run) or a ready script runs `ready` at once. Only one
// callback is kept; a second call replaces the first.
void WebDocument::whenModuleScriptReady(uint64_t id, std::function<void()> ready) {
    auto it = moduleScripts_.find(id);
    if (it == moduleScripts_.end() || it->second.ready) {
        ready();
        return;
    }
    it->second.whenReady = std::move(ready);
}

// A script whose callback is not registered yet stays marked ready, so whenModuleScriptReady will
// run its callback at once.
void WebDocument::moduleScriptBecameReady(uint64_t id) {
    auto it = moduleScripts_.find(id);
    if (it == moduleScripts_.end() || closed_) return;
    it->second.ready = true;
    std::weak_ptr<WebDocument> weak = weak_from_this();
    if (it->second.async) {
        // Runs as soon as it can: in a task of its own.
        RunLoop::main().post([weak, id] {
            if (auto self = weak.lock()) self->runModuleScript(id);
        });
        return;
    }
    if (auto ready = std::move(it->second.whenReady)) {
        RunLoop::main().post([ready] { ready(); });
    }
}

void WebDocument::runModuleScript(uint64_t id) {
    auto it = moduleScripts_.find(id);
    if (it == moduleScripts_.end() || closed_) return;
    // Removed before the run, so a second run of the same id does nothing, and moduleSettled stops
    // counting this async script.
    ModuleScript script = std::move(it->second);
    moduleScripts_.erase(it);
    auto keep = shared_from_this();
    JSValue outcome = modules("run", {JSValue::fromNumber(*context_, static_cast<double>(id))});
    // The loader answers the string "error" for a failed script. A successful inline script fires
    // no event.
    bool failed = outcome.isString() && outcome.toString() == "error";
    if (!closed_ && (failed || script.external)) {
        support("fire", {script.element, JSValue::fromString(*context_, failed ? "error" : "load")});
    }
    // An async script that has run may be the last thing the settled waiters were waiting for.
    if (script.async) moduleSettled();
}

void WebDocument::registerImportMap(const Script& script) {
    if (closed_) return;
    // Nothing is registered; only the element's "error" event follows, in a later task.
    if (script.src) {
        // Import maps are inline only, as in browsers.
        Log::warning(str("An import map of ", url_, " has a src; import maps are inline only"));
        std::weak_ptr<WebDocument> weak = weak_from_this();
        JSValue element = script.element;
        RunLoop::main().post([weak, element] {
            auto self = weak.lock();
            if (self && !self->closed_) self->support("fire", {element, JSValue::fromString(*self->context_, "error")});
        });
        return;
    }
    modules("importMap", {JSValue::fromString(*context_, script.text), JSValue::fromString(*context_, url_.absoluteString())});
}

void WebDocument::preloadModules() {
    // The support call lists the parser's preload links, each with an "href" and an "element".
    // Anything other than an object counts as no links. A link whose "href" does not resolve is
    // skipped with no event.
    JSValue links = support("modulePreloads", {document_});
    auto count = links.isObject() ? static_cast<uint32_t>(links.get("length").toNumber()) : 0;
    for (uint32_t i = 0; i < count && !closed_; ++i) {
        JSValue link = links.get(i);
        auto url = URL::URLWithString(link.get("href").toString(), url_);
        if (!url) continue;
        uint64_t id = nextModuleScript_++;
        modulePreloads_[id] = link.get("element");
        modules("preload", {JSValue::fromNumber(*context_, static_cast<double>(id)),
                            JSValue::fromString(*context_, url->absoluteString())});
    }
}

// The entry is erased before its event fires, so moduleSettled no longer waits for it.
void WebDocument::modulePreloaded(uint64_t id, bool loaded) {
    auto it = modulePreloads_.find(id);
    if (it == modulePreloads_.end() || closed_) return;
    JSValue element = it->second;
    modulePreloads_.erase(it);
    support("fire", {element, JSValue::fromString(*context_, loaded ? "load" : "error")});
    moduleSettled();
}

// The waiter is added and checked at once, so it runs immediately when nothing is pending.
void WebDocument::whenModulesSettled(std::function<void()> done) {
    modulesSettled_.push_back(std::move(done));
    moduleSettled();
}

// Settled means no preload is pending and no async script is waiting to run; non-async scripts do
// not hold waiters back. A closed document never runs its waiters. They are moved out first, so a
// callback that registers again starts a fresh list.
void WebDocument::moduleSettled() {
    if (closed_ || !modulePreloads_.empty()) return;
    for (const auto& [id, script] : moduleScripts_) {
        if (script.async) return;
    }
    auto waiting = std::move(modulesSettled_);
    modulesSettled_.clear();
    for (auto& done : waiting) done();
}

// Functions the realm's loader calls. Each holds only a weak reference, so once the document is
// gone they do nothing, except compileModule, which throws.
JSContext::NativeFunctions WebDocument::moduleNatives() {
    std::weak_ptr<WebDocument> weak = weak_from_this();
    return {
        {"fetchModule", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             // A call with fewer than two arguments is ignored.
             if (auto self = weak.lock(); self && arguments.size() > 1) {
                 self->fetchModule(argumentText(arguments, 0), arguments[1].toNumber());
             }
             return JSValue::undefined(context);
         }},
        {"compileModule", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // A compile after close throws into the page's loader instead of answering.
             if (!self || self->closed_) return context.throwError("The document was closed");
             return self->compileModule(argumentText(arguments, 0), argumentText(arguments, 1));
         }},
        {"rewriteScript", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             std::string text = argumentText(arguments, 0);
             // Without a document the text is returned unchanged.
             return JSValue::fromString(context, self ? self->preparedClassicScript(text, argumentText(arguments, 1)) : text);
         }},
        {"moduleScriptReady", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             if (auto self = weak.lock(); self && !arguments.empty()) {
                 self->moduleScriptBecameReady(static_cast<uint64_t>(arguments[0].toNumber()));
             }
             return JSValue::undefined(context);
         }},
        {"modulePreloaded", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             // Fewer than two arguments: no event and nothing settles.
             if (arguments.size() > 1) {
                 auto id = static_cast<uint64_t>(arguments[0].toNumber());
                 bool loaded = arguments[1].toBool();
                 // Its event fires in a task of its own, also for a module already in the map.
                 RunLoop::main().post([weak, id, loaded] {
                     if (auto self = weak.lock()) self->modulePreloaded(id, loaded);
                 });
             }
             return JSValue::undefined(context);
         }},
    };
}

}  // namespace platform::web
