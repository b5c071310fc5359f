/*
 * Keeps web storage for pages. A StorageArea holds one origin's UTF-16 keys and values in a sorted
 * map, bounded by a quota in code units. A file-backed area is read when it is made and written by
 * a task posted to the main run loop after a change. LocalStorage hands out one area per origin
 * through weak pointers, so documents share it while any holds it, and remembers every document's
 * binding by origin. Each WebStorageBinding gives the window script natives whose first argument
 * picks local (0) or session storage; a change made through them is posted as an event to the
 * other documents that share the area.
 */
#include "platform/web/WebStorage.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <boost/crc.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform::web {

using namespace platform::foundation;
using js::JSContext;
using js::JSValue;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStorageMagic = "KSTORE1\n";
constexpr const char* kStorageFolder = "WebStorage";
constexpr const char* kStorageExtension = ".localstorage";
// Longer escaped names are hashed: every file system takes 255 bytes.
constexpr size_t kLongestStorageName = 160;

// Little-endian, lowest byte first: 0x01020304 goes out as the bytes 04 03 02 01.
void putStorageU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The count is in code units, not bytes, and each unit is written low byte first: u"ab" becomes 02
// 00 00 00 61 00 62 00.
void putStorageText(std::string& out, const std::u16string& text) {
    putStorageU32(out, static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

// Reads what putStorageU32 / putStorageText wrote; false past the end.
struct StorageReader {
    const std::string& data;
    size_t at;
    bool u32(uint32_t& value) {
        // Every read checks the bytes left before it moves `at`, and `at` never passes the end, so
        // this subtraction cannot wrap.
        if (data.size() - at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    bool text(std::u16string& out) {
        uint32_t count = 0;
        // The bytes left are halved rather than the count doubled, so a huge count from a damaged
        // file cannot overflow the comparison.
        if (!u32(count) || (data.size() - at) / 2 < count) return false;
        out.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(data[at + 2 * i]) |
                                           (static_cast<unsigned char>(data[at + 2 * i + 1]) << 8));
        }
        at += 2 * static_cast<size_t>(count);
        return true;
    }
};

// A CRC-32 over every byte before the trailing checksum.
uint32_t storageChecksum(std::string_view data) {
    boost::crc_32_type crc;
    crc.process_bytes(data.data(), data.size());
    return crc.checksum();
}

// The page's string, as the UTF-16 the engine holds it in.
std::u16string storageText(JSContext& context, const JSContext::Arguments& arguments, size_t index) {
    // A missing argument reads as the text "undefined", as the page's own conversion of undefined
    // gives.
    if (index >= arguments.size() || arguments[index].isEmpty()) return u"undefined";
    JSStringRef string = JSValueToStringCopy(context.raw(), arguments[index].raw(), nullptr);
    // When the engine gives no string, the key or value is the empty string.
    if (!string) return {};
    // The engine's UTF-16 units are copied one for one, so even a lone surrogate comes back
    // unchanged.
    std::u16string text(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)), JSStringGetLength(string));
    JSStringRelease(string);
    return text;
}

JSValue storageString(JSContext& context, const std::u16string* text) {
    // A missing key or value becomes null, which is what the page gets for an absent item.
    if (!text) return JSValue::null(context);
    JSStringRef string = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text->data()), text->size());
    JSValueRef value = JSValueMakeString(context.raw(), string);
    JSStringRelease(string);
    return JSValue(context.shared_from_this(), value);
}

bool writeStorageFile(const fs::path& file, const std::string& data, std::string& failure) {
    fs::path temporary = file;
    temporary += ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        // An interrupted write is tried again rather than failing the whole write.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too, so the loop cannot spin without making
        // progress.
        if (n <= 0) {
            failure = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // On disk before it takes the old file's name.
    bool synced = ::fsync(fd) == 0;
    if (!synced) failure = std::strerror(errno);
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), file.c_str()) != 0) {
        // When fsync failed, `failure` already holds its message; only a failed rename replaces
        // it.
        if (synced) failure = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// --- StorageArea -----------------------------------------------------------------

StorageArea::StorageArea(std::string origin, std::optional<fs::path> file)
    : origin_(std::move(origin)), file_(std::move(file)) {
    if (file_) load();
}

StorageArea::~StorageArea() {
    // A change still unwritten when the area goes, such as one whose last write failed, gets one
    // more try here.
    if (dirty_) flush();
}

const std::u16string* StorageArea::key(size_t index) const {
    if (index >= items_.size()) return nullptr;
    // The cursor is reused only when moving forward. Example: key(0), key(1), key(2) each advance
    // one step, while key(1) after key(2) starts again from the beginning and walks one step.
    if (!cursor_ || cursor_->first > index) cursor_.emplace(0, items_.begin());
    std::advance(cursor_->second, static_cast<std::ptrdiff_t>(index - cursor_->first));
    cursor_->first = index;
    return &cursor_->second->first;
}

const std::u16string* StorageArea::get(const std::u16string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
}

std::vector<std::u16string> StorageArea::keys() const {
    std::vector<std::u16string> keys;
    keys.reserve(items_.size());
    for (const auto& [key, value] : items_) keys.push_back(key);
    return keys;
}

StorageArea::Outcome StorageArea::set(const std::u16string& key, const std::u16string& value,
                                      std::optional<std::u16string>* old) {
    auto it = items_.find(key);
    // Storing the same value changes nothing: no quota check, no write and no event, though `old`
    // still reports it.
    if (it != items_.end() && it->second == value) {
        if (old) *old = value;
        return Outcome::Unchanged;
    }
    // The old entry's units are given back before the new ones are counted. Example: used 100, key
    // "ab" holding 3 units, new value of 10 units: before 5, after 100 - 5 + 2 + 10 = 107.
    size_t before = it == items_.end() ? 0 : key.size() + it->second.size();
    size_t after = used_ - before + key.size() + value.size();
    // Refused before anything changes, so the area and `old` stay as they were.
    if (after > kQuota) return Outcome::QuotaExceeded;
    if (old) *old = it == items_.end() ? std::nullopt : std::optional(it->second);
    if (it == items_.end()) {
        items_.emplace(key, value);
    } else {
        it->second = value;
    }
    used_ = after;
    changed();
    return Outcome::Changed;
}

bool StorageArea::remove(const std::u16string& key, std::optional<std::u16string>* old) {
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    // The old value is moved out first, so the size below is taken from that copy; without `old`
    // the entry itself is still whole.
    if (old) *old = std::move(it->second);
    used_ -= key.size() + (old ? (*old)->size() : it->second.size());
    items_.erase(it);
    changed();
    return true;
}

bool StorageArea::clear() {
    // Clearing an empty area reports false, so no event is announced.
    if (items_.empty()) return false;
    items_.clear();
    used_ = 0;
    changed();
    return true;
}

void StorageArea::changed() {
    // Any change resets the cursor, so key(i) never walks a stale iterator.
    cursor_.reset();
    // Session areas have no file and stop here.
    if (!file_) return;
    dirty_ = true;
    // One posted task at a time; later changes only mark the area dirty again.
    if (flushPosted_) return;
    // Written once the task that changed it ends: a loop of changes costs one write.
    flushPosted_ = true;
    // The task holds a strong reference, so the area lives until its write.
    RunLoop::main().post([self = shared_from_this()] {
        self->flushPosted_ = false;
        self->flush();
    });
}

bool StorageArea::flush() {
    // A clean or memory-only area has nothing to write and counts as written.
    if (!file_ || !dirty_) return true;
    std::error_code error;
    // Only the folder of its own: a home that has gone is not made again.
    fs::create_directory(file_->parent_path(), error);
    // An emptied area removes its file instead of writing an empty one; a missing file loads as
    // empty anyway.
    if (items_.empty()) {
        fs::remove(*file_, error);
        dirty_ = false;
        return true;
    }
    std::string failure;
    if (!writeStorageFile(*file_, encode(origin_, items_), failure)) {
        Log::warning(str("Web storage of ", origin_, " could not be written to ", file_->string(), ": ", failure));
        // `dirty_` stays true, so the next posted flush, flushAll or the destructor tries again.
        return false;
    }
    dirty_ = false;
    return true;
}

void StorageArea::load() {
    std::ifstream in(*file_, std::ios::binary);
    // No file yet is the usual first run: the area starts empty.
    if (!in) return;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stored origin must match too, so a file naming another origin counts as damaged.
    auto items = decode(data, origin_);
    if (!items) {
        fs::path aside = *file_;
        aside += ".bad";
        std::error_code error;
        // A failed rename is ignored; the file stays where it is and the next write replaces it.
        fs::rename(*file_, aside, error);
        Log::warning(str("Web storage of ", origin_, " in ", file_->string(),
                         " is damaged; set aside as ", aside.filename().string(), ", starting empty"));
        return;
    }
    items_ = std::move(*items);
    used_ = 0;
    // The used count is rebuilt from what was read, in code units.
    for (const auto& [key, value] : items_) used_ += key.size() + value.size();
}

std::string StorageArea::encode(const std::string& origin, const std::map<std::u16string, std::u16string>& items) {
    // Layout: magic, origin length and bytes, item count, then each key and value as
    // putStorageText writes them, then the checksum.
    std::string out(kStorageMagic);
    putStorageU32(out, static_cast<uint32_t>(origin.size()));
    out += origin;
    putStorageU32(out, static_cast<uint32_t>(items.size()));
    for (const auto& [key, value] : items) {
        putStorageText(out, key);
        putStorageText(out, value);
    }
    putStorageU32(out, storageChecksum(out));
    return out;
}

std::optional<std::map<std::u16string, std::u16string>> StorageArea::decode(const std::string& data,
                                                                            const std::string& origin) {
    // The shortest file is the magic plus origin length, item count and checksum: 12 more bytes.
    if (data.size() < kStorageMagic.size() + 12 || data.compare(0, kStorageMagic.size(), kStorageMagic) != 0) {
        return std::nullopt;
    }
    std::string_view body(data.data(), data.size() - 4);
    StorageReader tail{data, data.size() - 4};
    uint32_t checksum = 0;
    if (!tail.u32(checksum) || checksum != storageChecksum(body)) return std::nullopt;
    // The reader gets only the body, so its end checks stop at the checksum instead of reading
    // into it.
    std::string content(body);
    StorageReader reader{content, kStorageMagic.size()};
    uint32_t originSize = 0;
    if (!reader.u32(originSize) || content.size() - reader.at < originSize) return std::nullopt;
    if (content.compare(reader.at, originSize, origin) != 0 || originSize != origin.size()) return std::nullopt;
    reader.at += originSize;
    uint32_t count = 0;
    if (!reader.u32(count)) return std::nullopt;
    std::map<std::u16string, std::u16string> items;
    size_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string key, value;
        if (!reader.text(key) || !reader.text(value)) return std::nullopt;
        used += key.size() + value.size();
        items[std::move(key)] = std::move(value);
    }
    // Trailing bytes or content over the quota make the file damaged, so a loaded area never
    // starts above kQuota.
    if (reader.at != content.size() || used > kQuota) return std::nullopt;
    return items;
}

// --- StorageSession ----------------------------------------------------------------

std::shared_ptr<StorageArea> StorageSession::area(const std::string& origin) {
    auto& area = areas_[origin];
    // Made on first use and held for as long as the session lives; it is kept in memory only.
    if (!area) area = std::make_shared<StorageArea>(origin);
    return area;
}

// --- LocalStorage ------------------------------------------------------------------

std::shared_ptr<LocalStorage> LocalStorage::instance() { return Instances::get<LocalStorage>(); }

// Writes the areas still held when the process's storage goes.
LocalStorage::~LocalStorage() { flushAll(); }

fs::path LocalStorage::folder() { return Home::path() / "Library" / kStorageFolder; }

std::string LocalStorage::fileName(const std::string& origin) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : origin) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name.push_back(static_cast<char>(c));
        } else {
            name += {'%', kHex[c >> 4], kHex[c & 0xF]};
        }
    }
    // A name over 160 bytes becomes "sha256-" and 64 hex digits.
    if (name.size() > kLongestStorageName) {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(origin.data()), origin.size(), digest);
        name = "sha256-";
        for (unsigned char byte : digest) name += {kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return name + kStorageExtension;
}

std::optional<std::string> LocalStorage::originOf(const URL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Every file: URL shares one origin, whatever its path.
    if (scheme == "file") return std::string("file://");
    if (scheme != "http" && scheme != "https" && scheme != "ftp") return std::nullopt;
    std::string host = url.host();
    if (host.empty()) return std::nullopt;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    auto port = url.port();
    bool defaultPort = !port || (scheme == "http" && *port == 80) || (scheme == "https" && *port == 443) ||
                       (scheme == "ftp" && *port == 21);
    // An IPv6 host comes without brackets and gets them: "::1" becomes "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return scheme + "://" + host + (defaultPort ? "" : ":" + std::to_string(*port));
}

std::shared_ptr<StorageArea> LocalStorage::area(const std::string& origin) {
    // The area is reused while a document still holds it; otherwise a new one reads the file
    // again, after the last one wrote itself in its destructor.
    if (auto held = areas_[origin].lock()) return held;
    auto area = std::make_shared<StorageArea>(origin, folder() / fileName(origin));
    areas_[origin] = area;
    return area;
}

void LocalStorage::flushAll() {
    for (auto& [origin, weak] : areas_) {
        // Only areas still held; those already released were written by their destructors.
        if (auto area = weak.lock()) area->flush();
    }
}

void LocalStorage::forgetAll() {
    flushAll();
    // Areas a binding still holds stay alive; a later area() for the origin makes a new one.
    areas_.clear();
}

void LocalStorage::add(const std::shared_ptr<WebStorageBinding>& binding) {
    // A document without an origin has no storage and never hears of changes.
    if (!binding->origin()) return;
    auto& list = documents_[*binding->origin()];
    // Expired entries are pruned on each add, so closed documents do not pile up.
    std::erase_if(list, [](const std::weak_ptr<WebStorageBinding>& weak) { return weak.expired(); });
    list.push_back(binding);
}

std::vector<std::shared_ptr<WebStorageBinding>> LocalStorage::documents(const std::string& origin) {
    std::vector<std::shared_ptr<WebStorageBinding>> open;
    auto it = documents_.find(origin);
    if (it == documents_.end()) return open;
    auto& list = it->second;
    // Keeps the live bindings and drops the expired ones in one pass. The caller's own binding is
    // included; announce skips it.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<WebStorageBinding>& weak) {
                                  auto binding = weak.lock();
                                  if (binding) open.push_back(binding);
                                  return !binding;
                              }),
               list.end());
    // An origin with no documents left is forgotten.
    if (list.empty()) documents_.erase(it);
    return open;
}

// --- WebStorageBinding -----------------------------------------------------------------

WebStorageBinding::WebStorageBinding(URL url, SessionSource session)
    : url_(std::move(url)), origin_(LocalStorage::originOf(url_)), sessionSource_(std::move(session)) {}

std::shared_ptr<WebStorageBinding> WebStorageBinding::create(URL url, SessionSource session) {
    // The constructor is private, so the binding cannot be made by make_shared.
    std::shared_ptr<WebStorageBinding> binding(new WebStorageBinding(std::move(url), std::move(session)));
    LocalStorage::instance()->add(binding);
    return binding;
}

void WebStorageBinding::close() {
    // After close, area() gives nothing, so the natives act on no storage, and the listener's
    // function is let go.
    closed_ = true;
    listener_ = JSValue();
    local_.reset();
    sessionArea_.reset();
}

std::shared_ptr<StorageSession> WebStorageBinding::session() {
    // The source is asked once; no source, or a null result, gives the document a session of its
    // own.
    if (!session_) session_ = sessionSource_ ? sessionSource_() : nullptr;
    if (!session_) session_ = std::make_shared<StorageSession>();
    return session_;
}

std::shared_ptr<StorageArea> WebStorageBinding::area(int kind) {
    // Without an origin, or once closed, the natives behave as on empty storage: length 0, reads
    // null, set reports success.
    if (!origin_ || closed_) return nullptr;
    if (kind == Local) {
        if (!local_) local_ = LocalStorage::instance()->area(*origin_);
        return local_;
    }
    if (!sessionArea_) sessionArea_ = session()->area(*origin_);
    return sessionArea_;
}

// The other documents that share the area hear of the change after the
// current task, as a browser tells them; the one that made it does not.
void WebStorageBinding::announce(int kind, const std::optional<std::u16string>& key,
                                 const std::optional<std::u16string>& oldValue,
                                 const std::optional<std::u16string>& newValue) {
    // Session changes reach only documents whose binding holds the very same session.
    auto mySession = kind == Session ? session() : nullptr;
    for (const auto& other : LocalStorage::instance()->documents(*origin_)) {
        if (other.get() == this || other->closed_ || other->listener_.isEmpty()) continue;
        if (kind == Session && other->session() != mySession) continue;
        std::weak_ptr<WebStorageBinding> weak = other;
        // The values and the URL are copied into the task. The weak pointer skips a document that
        // has gone before the task runs.
        RunLoop::main().post([weak, kind, key, oldValue, newValue, url = url_.absoluteString()] {
            if (auto binding = weak.lock()) binding->deliver(kind, key, oldValue, newValue, url);
        });
    }
}

void WebStorageBinding::deliver(int kind, std::optional<std::u16string> key, std::optional<std::u16string> oldValue,
                                std::optional<std::u16string> newValue, std::string url) {
    // Checked again: the document may have closed between the post and this task.
    if (closed_ || listener_.isEmpty()) return;
    // A copy keeps the function alive through the call even if the listener closes its document.
    JSValue listener = listener_;
    JSContext& context = *listener.context();
    auto text = [&](const std::optional<std::u16string>& value) { return storageString(context, value ? &*value : nullptr); };
    // Arguments: kind, key, old value, new value, URL; an absent value is null, and a clear sends
    // three nulls.
    listener.call({JSValue::fromNumber(context, kind), text(key), text(oldValue), text(newValue),
                   JSValue::fromString(context, url)});
}

JSValue WebStorageBinding::natives(JSContext& context) {
    // The natives hold the binding only weakly, so the script's object does not keep it alive.
    std::weak_ptr<WebStorageBinding> weak = weak_from_this();
    auto withArea = [weak](const JSContext::Arguments& arguments) -> std::shared_ptr<StorageArea> {
        auto self = weak.lock();
        if (!self || arguments.empty()) return nullptr;
        // Only 0 means local; any other number, such as 2, picks the session area.
        return self->area(static_cast<int>(arguments[0].toNumber()));
    };
    return context.makeObject({
        {"available", [weak](JSContext& context, const JSContext::Arguments&) {
             auto self = weak.lock();
             return JSValue::fromBool(context, self && self->origin_);
         }},
        {"listen", [weak](JSContext& context, const JSContext::Arguments& arguments) {
             auto self = weak.lock();
             // A non-function leaves the earlier listener in place.
             if (self && !self->closed_ && !arguments.empty() && arguments[0].isFunction()) self->listener_ = arguments[0];
             return JSValue::undefined(context);
         }},
        {"length", [withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             return JSValue::fromNumber(context, area ? static_cast<double>(area->length()) : 0);
         }},
        {"key", [withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             double index = arguments.size() > 1 ? arguments[1].toNumber() : -1;
             // A missing index is -1, and `!(index >= 0)` also turns away NaN. A fraction is
             // truncated: 1.7 asks key(1).
             if (!area || !(index >= 0)) return JSValue::null(context);
             return storageString(context, area->key(static_cast<size_t>(index)));
         }},
        {"keys", [withArea](JSContext& context, const JSContext::Arguments& arguments) {
             JSValue list = JSValue::newArray(context);
             auto area = withArea(arguments);
             if (!area) return list;
             uint32_t i = 0;
             for (const auto& key : area->keys()) list.set(i++, storageString(context, &key));
             return list;
         }},
        {"get", [withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             if (!area) return JSValue::null(context);
             return storageString(context, area->get(storageText(context, arguments, 1)));
         }},
        {"set", [weak, withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             auto self = weak.lock();
             // Without storage the set reports success, as if it had been stored.
             if (!area || !self) return JSValue::fromBool(context, true);
             std::u16string key = storageText(context, arguments, 1);
             std::u16string value = storageText(context, arguments, 2);
             std::optional<std::u16string> old;
             auto outcome = area->set(key, value, &old);
             if (outcome == StorageArea::Outcome::Changed) {
                 // Only a real change is announced; storing the same value again sends no event.
                 self->announce(static_cast<int>(arguments[0].toNumber()), key, old, value);
             }
             // False only when the quota refused the value.
             return JSValue::fromBool(context, outcome != StorageArea::Outcome::QuotaExceeded);
         }},
        {"remove", [weak, withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             auto self = weak.lock();
             std::u16string key = storageText(context, arguments, 1);
             std::optional<std::u16string> old;
             // Removing a key that is not there sends no event.
             if (area && self && area->remove(key, &old)) {
                 self->announce(static_cast<int>(arguments[0].toNumber()), key, old, std::nullopt);
             }
             return JSValue::undefined(context);
         }},
        {"clear", [weak, withArea](JSContext& context, const JSContext::Arguments& arguments) {
             auto area = withArea(arguments);
             auto self = weak.lock();
             if (area && self && area->clear()) {
                 self->announce(static_cast<int>(arguments[0].toNumber()), std::nullopt, std::nullopt, std::nullopt);
             }
             return JSValue::undefined(context);
         }},
    });
}

}  // namespace platform::web
