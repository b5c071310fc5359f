/*
 * Reads property lists from bytes or files and writes them as XML files. On reading,
 * PropertyListCheck screens the bytes, libplist parses them into a node tree, and toValue turns
 * that tree into a Value recursively. On writing, representable vets the Value, toPlist builds a
 * libplist tree, libplist renders it as XML, and writeAtomically replaces the target file. Each
 * libplist tree is owned by a PlistPtr, errors go through the optional `error` pointer, and the
 * public entry points catch exceptions so none escape.
 */
#include "platform/foundation/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyListCheck.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr int64_t kPlistEpoch = 978307200;
// toValue and representable both count the top value as depth 0 and refuse past this, so the top
// value plus kMaxDepth levels beneath it are accepted.
constexpr int kMaxDepth = PropertyList::kMaxDepth;

// Frees a whole libplist tree from its root; a null root, as from a failed parse, is skipped.
struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// For buffers libplist hands back to be released with free: dictionary iterators and key texts.
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Callers may pass no error holder; then the text is dropped.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Builds "YYYY-MM-DDTHH:MM:SS[.fraction]Z" in UTC from libplist's split date, moving it from the
// 2001 epoch to the Unix one first.
std::string isoDate(int32_t sec, int32_t usec) {
    // libplist splits the stored seconds into a truncated whole part and the
    // magnitude of the fraction, so a time before the epoch with a fraction
    // lies `usec` below `sec`.
    int64_t whole = static_cast<int64_t>(sec) + kPlistEpoch;
    // Only the magnitude of the fraction is used, whatever its sign.
    int64_t micros = usec < 0 ? -static_cast<int64_t>(usec) : usec;
    // Example: sec -1, usec 500000 means 1.5 s before 2001; whole becomes 978307199 - 1 =
    // 978307198 and micros stays 500000, giving "2000-12-31T23:59:58.5Z".
    if (sec < 0 && micros > 0) {
        whole -= 1;
        micros = 1000000 - micros;
    }
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string text = buffer;
    // Trailing zeros are dropped, so 120000 micros prints ".12"; a zero fraction prints nothing.
    if (micros > 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        std::string f = fraction;
        while (f.back() == '0') f.pop_back();
        text += f;
    }
    return text + "Z";
}

// The date of `node` as its XML writer renders it ("2100-01-01T00:00:00Z").
std::optional<std::string> farDateText(plist_t node) {
    // The node is rendered as its own copy, which PlistPtr frees on every return.
    PlistPtr copy(plist_copy(node));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(copy.get()), &xml, &length);
    if (!xml) return std::nullopt;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    // Takes the text between the first date tags; any other layout answers nothing and the caller
    // falls back to isoDate.
    auto start = text.find("<date>");
    auto end = text.find("</date>");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    // Skips the six characters of the opening tag.
    start += 6;
    return text.substr(start, end - start);
}

// libplist keeps every integer as 64 bits plus a width: 8 bytes for values in
// the int64 range (negative ones stored as their two's complement), 16 bytes
// for unsigned values above it. The width is not readable directly, but two
// nodes compare equal only when both bits and width match.
bool isWideUnsigned(plist_t node, uint64_t bits) {
    // Bits at or below the int64 maximum are always stored 8 bytes wide, so no comparison is
    // needed.
    if (bits <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    PlistPtr narrow(plist_new_uint(bits));
    // A fresh node from plist_new_uint with the same bits is narrow; an unequal result means the
    // original is the 16-byte kind.
    return !plist_compare_node_value(node, static_cast<plist_t>(narrow.get()));
}

// An integer node holding an unsigned value above the int64 range; libplist
// makes those only when parsing, so one is parsed.
plist_t newWideUnsigned(uint64_t value) {
    // The value goes in as decimal text, the only way to get the wide width.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>" +
                      std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    // When parsing fails the node stays null, and toPlist then falls back to a narrow node.
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    return node;
}

// Fills `out` and answers true, or answers false with `error` set; a failure anywhere below stops
// the whole conversion at once.
bool toValue(plist_t node, Value& out, int depth, std::string* error) {
    if (depth > kMaxDepth) {
        setError(error, "property list nested too deeply");
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter iter = nullptr;
        // The iterator is freed with free once the loop ends, whichever way it ends.
        plist_dict_new_iter(node, &iter);
        std::unique_ptr<void, MallocDeleter> iterOwner(iter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            // A null item marks the end; each key is owned right away so it is freed even on the
            // final call.
            plist_dict_next_item(node, iter, &rawKey, &item);
            std::unique_ptr<char, MallocDeleter> key(rawKey);
            if (!item) break;
            Value value;
            if (!toValue(item, value, depth + 1, error)) return false;
            // A missing key is stored under the empty text.
            dict[key ? key.get() : ""] = std::move(value);
        }
        out = std::move(dict);
        return true;
    }
    case PLIST_ARRAY: {
        Array array;
        uint32_t count = plist_array_get_size(node);
        // Reserving first keeps the vector from regrowing while large arrays fill.
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Value value;
            if (!toValue(plist_array_get_item(node, i), value, depth + 1, error)) return false;
            array.push_back(std::move(value));
        }
        out = std::move(array);
        return true;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Pointer plus length keeps the whole text; a null pointer yields an empty string.
        out = boost::json::string(text ? std::string_view(text, length) : std::string_view());
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = b != 0;
        return true;
    }
    // Every integer arrives here; the bits are read back as signed unless the node is wide. For
    // example, the bits 0xFFFFFFFFFFFFFFFF become -1 when 8 bytes wide and 18446744073709551615
    // when 16 wide.
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        if (isWideUnsigned(node, bits))
            out = bits;
        else
            out = static_cast<int64_t>(bits);
        return true;
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // A UID comes back as a plain unsigned number, so writing it out stores an integer.
        out = uid;
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = d;
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        if (sec == std::numeric_limits<int32_t>::min() || sec == std::numeric_limits<int32_t>::max()) {
            // Beyond 32-bit seconds from 2001 (before 1933 or after 2069): libplist's
            // own XML writer still renders those, to the second.
            if (auto text = farDateText(node)) {
                out = boost::json::string(*text);
                return true;
            }
        }
        // Also the fallback when the writer's date text cannot be found.
        out = boost::json::string(isoDate(sec, usec));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // A null data pointer encodes as the empty text.
        out = boost::json::string(Base64::encode(std::string_view(bytes, bytes ? length : 0)));
        return true;
    }
    default:
        // Any node type not handled above fails the whole read.
        setError(error, "property list holds a value of unknown kind");
        return false;
    }
}

// An empty path names the top-level value, and any other path is quoted, as in "a.b[2]".
std::string describePath(const std::string& path) { return path.empty() ? "the top-level value" : "\"" + path + "\""; }

// Walks the whole value, building a path as it descends: {"a":[1,null]} fails at "a[1]". The first
// problem found sets `error` and stops the walk.
bool representable(const Value& value, const std::string& path, int depth, std::string* error) {
    if (depth > kMaxDepth) {
        setError(error, "value nested too deeply for a property list");
        return false;
    }
    switch (value.kind()) {
    case boost::json::kind::null:
        setError(error, "a property list cannot hold null (at " + describePath(path) + ")");
        return false;
    case boost::json::kind::string:
        if (value.get_string().find('\0') != boost::json::string::npos) {
            setError(error, "a property-list text cannot hold a NUL character (at " + describePath(path) + ")");
            return false;
        }
        return true;
    case boost::json::kind::array: {
        const auto& array = value.get_array();
        for (size_t i = 0; i < array.size(); ++i) {
            if (!representable(array[i], path + "[" + std::to_string(i) + "]", depth + 1, error)) return false;
        }
        return true;
    }
    case boost::json::kind::object:
        for (const auto& entry : value.get_object()) {
            std::string key(entry.key());
            std::string sub = path.empty() ? key : path + "." + key;
            // A key holding a NUL is reported at its parent's path.
            if (key.find('\0') != std::string::npos) {
                setError(error, "a property-list key cannot hold a NUL character (at " + describePath(path) + ")");
                return false;
            }
            if (!representable(entry.value(), sub, depth + 1, error)) return false;
        }
        return true;
    // Booleans and numbers of every JSON kind always fit.
    default:
        return true;
    }
}

// Assumes `representable(value)`.
plist_t toPlist(const Value& value) {
    // Each child node is made first and then handed to its container. Only null yields no node,
    // and representable has already refused null.
    switch (value.kind()) {
    case boost::json::kind::object: {
        plist_t dict = plist_new_dict();
        for (const auto& entry : value.get_object()) {
            std::string key(entry.key());
            // c_str cannot cut the key short, because representable refused keys with a NUL.
            plist_dict_set_item(dict, key.c_str(), toPlist(entry.value()));
        }
        return dict;
    }
    case boost::json::kind::array: {
        plist_t array = plist_new_array();
        for (const auto& element : value.get_array()) plist_array_append_item(array, toPlist(element));
        return array;
    }
    case boost::json::kind::string:
        return plist_new_string(value.get_string().c_str());
    case boost::json::kind::bool_:
        return plist_new_bool(value.get_bool() ? 1 : 0);
    case boost::json::kind::int64:
        // A negative number is stored as its two's-complement bits in an 8-byte node, which
        // toValue reads back as the same negative number.
        return plist_new_uint(static_cast<uint64_t>(value.get_int64()));
    case boost::json::kind::uint64: {
        uint64_t u = value.get_uint64();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return plist_new_uint(u);
        plist_t wide = newWideUnsigned(u);
        // If the wide node cannot be made, the value is stored 8 bytes wide, so it reads back as
        // negative.
        return wide ? wide : plist_new_uint(u);
    }
    case boost::json::kind::double_:
        return plist_new_real(value.get_double());
    case boost::json::kind::null:
        break;
    }
    return nullptr;
}

// Reads the file in binary mode. When it cannot be opened, the message says whether the file is
// missing.
std::optional<std::string> readWholeFile(const fs::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        bool exists = fs::exists(file, ec);
        setError(error, "cannot read " + file.string() + (exists ? "" : ": no such file"));
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // Only a hard stream error fails; an empty file gives "", which readBytes refuses as empty.
    if (in.bad()) {
        setError(error, "cannot read " + file.string());
        return std::nullopt;
    }
    return std::move(contents).str();
}

// Loops over partial writes and retries writes cut by a signal; any other failure answers false
// and leaves errno set.
bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Temporary file beside the target, then rename: the target is either the old
// file or the whole new one.
bool writeAtomically(const fs::path& file, const std::string& bytes, std::string* error) {
    // The temporary name is hidden and sits in the target's folder, as in
    // "dir/.name.plist.XXXXXX", so the rename stays on one file system.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkstemp needs a writable, NUL-terminated buffer and fills in the Xs there, so `name` then
    // holds the real path.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        setError(error, "cannot write " + file.string() + ": " + std::strerror(errno));
        return false;
    }
    // Keep the mode of the file being replaced; a new file gets the usual one.
    struct stat old {};
    ::fchmod(fd, ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // The data is flushed to disk before the rename makes it visible under the target's name.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is kept before close, rename or unlink can overwrite it; only the first failure is
    // reported.
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(name.data(), file.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // On any failure the temporary file is removed and the target is left unchanged.
    if (!ok) {
        ::unlink(name.data());
        setError(error, "cannot write " + file.string() + ": " + std::strerror(savedErrno));
    }
    return ok;
}

}  // namespace

bool PropertyList::canRepresent(const Value& value, std::string* error) {
    return representable(value, "", 0, error);
}

// Screens the bytes, then parses them, then converts them; each step can refuse with its own
// message.
std::optional<Value> PropertyList::readBytes(std::string_view bytes, std::string* error) {
    try {
        if (bytes.empty()) {
            setError(error, "empty property list");
            return std::nullopt;
        }
        // libplist takes a 32-bit length.
        if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
            setError(error, "property list too large");
            return std::nullopt;
        }
        // What libplist would abort on, or cut short without a word, is refused before it reads.
        auto problem = bytes.substr(0, 8) == "bplist00" ? PropertyListCheck::binaryProblem(bytes)
                                                         : PropertyListCheck::xmlProblem(bytes);
        if (problem) {
            setError(error, *problem);
            return std::nullopt;
        }
        plist_t root = nullptr;
        // libplist detects the format itself; on failure root stays null.
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        PlistPtr owner(root);
        if (!root) {
            setError(error, "not a property list");
            return std::nullopt;
        }
        Value value;
        if (!toValue(root, value, 0, error)) return std::nullopt;
        return value;
    } catch (const std::exception& e) {
        setError(error, std::string("cannot read property list: ") + e.what());
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::readFile(const fs::path& file, std::string* error) {
    auto bytes = readWholeFile(file, error);
    if (!bytes) return std::nullopt;
    std::string reason;
    // The reason is gathered apart so the file name can lead the message; readWholeFile's own
    // messages already name the file.
    auto value = readBytes(*bytes, &reason);
    if (!value) setError(error, file.string() + ": " + reason);
    return value;
}

std::optional<Dictionary> PropertyList::readDictionaryFile(const fs::path& file, std::string* error) {
    auto value = readFile(file, error);
    if (!value) return std::nullopt;
    if (!value->is_object()) {
        setError(error, file.string() + ": property list is not a dictionary");
        return std::nullopt;
    }
    return std::move(value->get_object());
}

std::optional<std::string> PropertyList::xmlText(const Value& value, std::string* error) {
    try {
        // Checked first because toPlist assumes a representable value.
        if (!canRepresent(value, error)) return std::nullopt;
        PlistPtr root(toPlist(value));
        if (!root) {
            setError(error, "cannot convert value to a property list");
            return std::nullopt;
        }
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
        if (!xml) {
            setError(error, "cannot write property list");
            return std::nullopt;
        }
        std::string text(xml, length);
        // The XML buffer is copied into the string and then freed with libplist's own call.
        plist_to_xml_free(xml);
        return text;
    } catch (const std::exception& e) {
        setError(error, std::string("cannot write property list: ") + e.what());
        return std::nullopt;
    }
}

bool PropertyList::writeFile(const Value& value, const fs::path& file, std::string* error) {
    std::string reason;
    auto text = xmlText(value, &reason);
    if (!text) {
        setError(error, file.string() + ": " + reason);
        return false;
    }
    try {
        // Conversion errors carry the file name here; writeAtomically names the file in its own
        // messages.
        return writeAtomically(file, *text, error);
    } catch (const std::exception& e) {
        setError(error, "cannot write " + file.string() + ": " + e.what());
        return false;
    }
}

}  // namespace platform::foundation
