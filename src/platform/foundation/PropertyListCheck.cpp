#include "platform/foundation/PropertyListCheck.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace platform::foundation {

namespace {

constexpr size_t kHeaderSize = 8;  // "bplist00"
constexpr size_t kTrailerSize = 32;

enum Marker : uint8_t {
    kData = 0x4,
    kASCIIText = 0x5,
    kUTF16Text = 0x6,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

// Bounded reads of the object area, [header, trailer).
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes), end_(bytes.size() - kTrailerSize) {}

    // A big-endian unsigned number of `width` bytes (1 to 8) at `at`.
    bool number(uint64_t at, uint64_t width, uint64_t& out) const {
        if (width < 1 || width > 8 || at < kHeaderSize || at > end_ || width > end_ - at) return false;
        out = 0;
        for (uint64_t i = 0; i < width; ++i) out = (out << 8) | static_cast<uint8_t>(bytes_[at + i]);
        return true;
    }
    // Whether `count` items of `width` bytes fit from `at` on.
    bool fits(uint64_t at, uint64_t count, uint64_t width) const {
        return at >= kHeaderSize && at <= end_ && count <= (end_ - at) / width;
    }
    char at(uint64_t index) const { return bytes_[index]; }

private:
    std::string_view bytes_;
    uint64_t end_;
};

uint64_t trailerNumber(std::string_view trailer, size_t at) {
    uint64_t out = 0;
    for (size_t i = 0; i < 8; ++i) out = (out << 8) | static_cast<uint8_t>(trailer[at + i]);
    return out;
}

// libplist copies an object at every reference to it; a file whose tree would
// be far larger than the file shares its objects to make the reader explode.
constexpr uint64_t kNodesPerByte = 16;
constexpr uint64_t kMinimumNodeBound = 4096;

std::string damaged(const char* what) { return std::string("damaged binary property list: ") + what; }

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> PropertyListCheck::binaryProblem(std::string_view bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize + 1) return damaged("too short");
    std::string_view trailer = bytes.substr(bytes.size() - kTrailerSize);
    const uint64_t offsetWidth = static_cast<uint8_t>(trailer[6]);
    const uint64_t refWidth = static_cast<uint8_t>(trailer[7]);
    const uint64_t objectCount = trailerNumber(trailer, 8);
    const uint64_t top = trailerNumber(trailer, 16);
    const uint64_t tableAt = trailerNumber(trailer, 24);
    Reader reader(bytes);
    if (offsetWidth < 1 || offsetWidth > 8 || refWidth < 1 || refWidth > 8) return damaged("bad trailer");
    if (objectCount == 0 || top >= objectCount || !reader.fits(tableAt, objectCount, offsetWidth))
        return damaged("bad offset table");

    auto objectOffset = [&](uint64_t index, uint64_t& offset) {
        return reader.number(tableAt + index * offsetWidth, offsetWidth, offset) && offset >= kHeaderSize &&
               offset < bytes.size() - kTrailerSize;
    };
    // The marker of an object, and the count that follows it for sized kinds;
    // `start` is where its contents begin.
    auto header = [&](uint64_t offset, uint8_t& kind, uint64_t& count, uint64_t& start) {
        uint64_t marker = 0;
        if (!reader.number(offset, 1, marker)) return false;
        kind = static_cast<uint8_t>(marker >> 4);
        count = marker & 0xF;
        start = offset + 1;
        if (count != 0xF) return true;
        uint64_t intMarker = 0;
        if (!reader.number(start, 1, intMarker) || (intMarker >> 4) != 0x1 || (intMarker & 0xF) > 3) return false;
        uint64_t width = uint64_t(1) << (intMarker & 0xF);
        if (!reader.number(start + 1, width, count)) return false;
        start += 1 + width;
        return true;
    };

    // A walk in depth, each object once; a container is finished when all it
    // holds is. libplist builds a tree, copying an object at every reference to
    // it, and recurses for every level: both are bounded here.
    const uint64_t maxNodes = kNodesPerByte * bytes.size() + kMinimumNodeBound;
    enum State : uint8_t { kUnseen, kOpen, kDone };
    struct Measure {
        uint64_t depth = 0;
        uint64_t nodes = 0;  // the size of the tree libplist would build
    };
    struct Frame {
        uint64_t index;
        uint64_t refsAt = 0;
        uint64_t refs = 0;
        uint64_t keys = 0;  // the first `keys` references are dictionary keys
        uint64_t next = 0;
        Measure measure{1, 1};
    };
    std::vector<State> state(objectCount, kUnseen);
    std::vector<Measure> measures(objectCount);

    // Checks the object and answers the frame that walks what it holds.
    auto open = [&](uint64_t index, bool asKey, Frame& frame) -> std::optional<std::string> {
        uint64_t offset = 0, count = 0, start = 0;
        uint8_t kind = 0;
        if (!objectOffset(index, offset)) return damaged("bad object offset");
        if (!header(offset, kind, count, start)) return damaged("bad object header");
        if (asKey && kind != kASCIIText && kind != kUTF16Text) return damaged("a dictionary key is not a text");
        frame = Frame{index};
        switch (kind) {
        case kData:
            if (!reader.fits(start, count, 1)) return damaged("data runs past the end");
            break;
        case kASCIIText:
            if (!reader.fits(start, count, 1)) return damaged("text runs past the end");
            for (uint64_t i = 0; i < count; ++i) {
                if (reader.at(start + i) == '\0') return damaged("a text holds a NUL character");
            }
            break;
        case kUTF16Text:
            if (!reader.fits(start, count, 2)) return damaged("text runs past the end");
            for (uint64_t i = 0; i < count; ++i) {
                if (reader.at(start + 2 * i) == '\0' && reader.at(start + 2 * i + 1) == '\0')
                    return damaged("a text holds a NUL character");
            }
            break;
        case kArray:
        case kSet:
        case kDictionary: {
            const bool dictionary = kind == kDictionary;
            if (count > (uint64_t(1) << 62) || !reader.fits(start, dictionary ? count * 2 : count, refWidth))
                return damaged("container runs past the end");
            frame.refsAt = start;
            frame.refs = dictionary ? count * 2 : count;
            frame.keys = dictionary ? count : 0;
            break;
        }
        default:
            // Numbers, dates, booleans and identifiers have fixed sizes; libplist checks those.
            break;
        }
        return std::nullopt;
    };

    std::vector<Frame> stack(1);
    if (auto problem = open(top, false, stack.back())) return problem;
    state[top] = kOpen;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs) {
            // Levels below the top, as the conversion counts them.
            if (frame.measure.depth - 1 > static_cast<uint64_t>(PropertyList::kMaxDepth))
                return damaged("nested too deeply");
            if (frame.measure.nodes > maxNodes) return damaged("its objects are shared too many times");
            state[frame.index] = kDone;
            measures[frame.index] = frame.measure;
            Measure done = frame.measure;
            stack.pop_back();
            if (!stack.empty()) {
                Measure& parent = stack.back().measure;
                parent.depth = std::max(parent.depth, done.depth + 1);
                parent.nodes = std::min(parent.nodes + done.nodes, maxNodes + 1);
            }
            continue;
        }
        uint64_t ref = 0;
        reader.number(frame.refsAt + frame.next * refWidth, refWidth, ref);
        const bool asKey = frame.next < frame.keys;
        ++frame.next;
        if (ref >= objectCount) return damaged("reference to a missing object");
        if (state[ref] == kOpen) return damaged("an object holds itself");
        if (state[ref] == kDone) {
            Measure& parent = frame.measure;
            parent.depth = std::max(parent.depth, measures[ref].depth + 1);
            parent.nodes = std::min(parent.nodes + measures[ref].nodes, maxNodes + 1);
            // A shared key was checked as a text when first seen, but perhaps as a value.
            if (asKey) {
                Frame ignored{ref};
                if (auto problem = open(ref, true, ignored)) return problem;
            }
            continue;
        }
        Frame child{ref};
        if (auto problem = open(ref, asKey, child)) return problem;
        state[ref] = kOpen;
        stack.push_back(child);
        // Refused at once rather than walking a chain of a million levels down first.
        if (stack.size() - 1 > static_cast<size_t>(PropertyList::kMaxDepth)) return damaged("nested too deeply");
    }
    return std::nullopt;
}

std::optional<std::string> PropertyListCheck::xmlProblem(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return "damaged property list: it holds a NUL character";
    // Markup that holds no elements is skipped whole; a container tag that is
    // not empty ("<array/>") opens a level until its end tag.
    static constexpr std::pair<std::string_view, std::string_view> kSkipped[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    int64_t depth = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        bool skipped = false;
        for (const auto& [open, close] : kSkipped) {
            if (!startsWith(bytes, at, open)) continue;
            size_t end = bytes.find(close, at + open.size());
            if (end == std::string_view::npos) return std::nullopt;  // libplist refuses the rest
            at = end;
            skipped = true;
            break;
        }
        if (skipped) continue;
        const bool closing = startsWith(bytes, at, "</");
        const size_t name = at + (closing ? 2 : 1);
        if (!startsWith(bytes, name, "array") && !startsWith(bytes, name, "dict")) continue;
        size_t end = bytes.find('>', name);
        if (end == std::string_view::npos) return std::nullopt;
        if (closing) {
            --depth;
        } else if (bytes[end - 1] != '/') {
            // The top value is level 0, as the conversion counts.
            if (++depth > PropertyList::kMaxDepth + 1) return "damaged property list: nested too deeply";
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace platform::foundation
