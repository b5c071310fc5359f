#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/js/JSContext.h"

namespace platform::web {

// Web storage as a phone's web view keeps it: `localStorage` per origin, kept
// in the application's Library folder across runs, and `sessionStorage` per
// origin and web view, gone with the view. Keys and values are JavaScript
// strings, kept as UTF-16 so that every string a page stores comes back the
// same. Main thread only.

// The keys and values of one origin (or one origin of one web view's session),
// bounded by `kQuota`: keys and values together, in UTF-16 code units.
class StorageArea : public std::enable_shared_from_this<StorageArea> {
public:
    static constexpr size_t kQuota = 5 * 1024 * 1024;

    // `file`: where the area is kept on disk (nothing: in memory only). Read
    // at once; a file that cannot be read is set aside ("<name>.bad") and the
    // area starts empty.
    explicit StorageArea(std::string origin, std::optional<std::filesystem::path> file = std::nullopt);
    ~StorageArea();
    StorageArea(const StorageArea&) = delete;
    StorageArea& operator=(const StorageArea&) = delete;

    const std::string& origin() const { return origin_; }
    size_t length() const { return items_.size(); }
    // Keys in code-unit order, as the keys a page gets from `key(i)`.
    const std::u16string* key(size_t index) const;
    const std::u16string* get(const std::u16string& key) const;
    std::vector<std::u16string> keys() const;
    size_t used() const { return used_; }

    // What a change did; `old` is the value before (none for a new key).
    enum class Outcome { Changed, Unchanged, QuotaExceeded };
    Outcome set(const std::u16string& key, const std::u16string& value, std::optional<std::u16string>* old);
    bool remove(const std::u16string& key, std::optional<std::u16string>* old);
    bool clear();

    // Writes the area to its file now when it changed since the last write:
    // a new file beside it, then renamed over it, so a crash leaves the old
    // contents or the new, never a mix. False when the write failed (kept in
    // memory; the next change tries again).
    bool flush();
    bool isDirty() const { return dirty_; }

    // The file's format: the origin, then each key and value, with a checksum.
    static std::string encode(const std::string& origin, const std::map<std::u16string, std::u16string>& items);
    static std::optional<std::map<std::u16string, std::u16string>> decode(const std::string& data,
                                                                          const std::string& origin);

private:
    void changed();
    void load();

    std::string origin_;
    std::optional<std::filesystem::path> file_;
    std::map<std::u16string, std::u16string> items_;
    size_t used_ = 0;
    bool dirty_ = false;
    bool flushPosted_ = false;
    // key(i) walks from the last index asked, so a loop over every key is linear.
    mutable std::optional<std::pair<size_t, std::map<std::u16string, std::u16string>::const_iterator>> cursor_;
};

// The sessionStorage areas of one web view, by origin.
class StorageSession {
public:
    std::shared_ptr<StorageArea> area(const std::string& origin);

private:
    std::map<std::string, std::shared_ptr<StorageArea>> areas_;
};

class WebStorageBinding;

// The process's localStorage: one area per origin, shared by every document
// of that origin while any uses it, and the documents that hear of changes.
class LocalStorage {
public:
    static std::shared_ptr<LocalStorage> instance();

    // The folder of the files: Library/WebStorage in the home folder.
    static std::filesystem::path folder();
    // The file name of an origin: the origin with every byte other than
    // letters, digits, "-" and "_" written "%XX" (so no name reaches outside
    // the folder); a long one by its SHA-256 instead.
    static std::string fileName(const std::string& origin);
    // The storage origin of a document's URL: scheme://host[:port] for http,
    // https and ftp; "file://" for every file: URL (the application's pages
    // share one origin); nothing for an opaque origin (about:, data:...),
    // which has no storage.
    static std::optional<std::string> originOf(const foundation::URL& url);

    std::shared_ptr<StorageArea> area(const std::string& origin);
    // Writes every area that changed (at exit).
    void flushAll();
    // Drops every area held (written first), as a new process would start.
    void forgetAll();

    void add(const std::shared_ptr<WebStorageBinding>& binding);
    // The other documents of `origin` still open (dropping those gone).
    std::vector<std::shared_ptr<WebStorageBinding>> documents(const std::string& origin);

    ~LocalStorage();

private:
    std::map<std::string, std::weak_ptr<StorageArea>> areas_;
    std::map<std::string, std::vector<std::weak_ptr<WebStorageBinding>>> documents_;
};

// One document's side: the natives its window script calls for its
// `localStorage` and `sessionStorage`, and the "storage" events it hears of.
class WebStorageBinding : public std::enable_shared_from_this<WebStorageBinding> {
public:
    enum Kind { Local = 0, Session = 1 };
    using SessionSource = std::function<std::shared_ptr<StorageSession>()>;

    // `url`: the document's URL (its origin is taken once); `session`: the web
    // view's session (null: the document's own).
    static std::shared_ptr<WebStorageBinding> create(foundation::URL url, SessionSource session);
    // The object of natives the window script reaches as `native.storage`.
    js::JSValue natives(js::JSContext& context);
    // The document went: no event reaches it any more.
    void close();

    const std::optional<std::string>& origin() const { return origin_; }

private:
    WebStorageBinding(foundation::URL url, SessionSource session);
    std::shared_ptr<StorageArea> area(int kind);
    std::shared_ptr<StorageSession> session();
    void announce(int kind, const std::optional<std::u16string>& key, const std::optional<std::u16string>& oldValue,
                  const std::optional<std::u16string>& newValue);
    void deliver(int kind, std::optional<std::u16string> key, std::optional<std::u16string> oldValue,
                 std::optional<std::u16string> newValue, std::string url);

    foundation::URL url_;
    std::optional<std::string> origin_;
    SessionSource sessionSource_;
    std::shared_ptr<StorageSession> session_;
    std::shared_ptr<StorageArea> local_;
    std::shared_ptr<StorageArea> sessionArea_;
    js::JSValue listener_;
    bool closed_ = false;
};

}  // namespace platform::web
