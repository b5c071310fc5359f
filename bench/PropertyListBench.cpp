// Cost of reading a binary property list through PropertyList (the check
// before libplist, libplist, the conversion to JSON), beside libplist's own
// read and free of the same bytes. Prints the ratio of each to libplist.
//
// With --fuzz=N [--seed=S] it reads N mutated property lists (binary, some
// XML) through PropertyList instead, and stops with the input saved to
// /tmp/kestrane-plist-fuzz-crash if one stops the process. With --raw each
// input is read by libplist and its key reader alone, coming back out of
// its assertions, crashes and endless reads; every way it stopped is counted
// with what the check says of that input, and an input that stopped it but
// passes the check is saved.
//
//   cmake -S . -B build -G Ninja -DKESTRANE_BENCHMARKS=ON && ninja -C build bench_PropertyListBench
//   build/bench/bench_PropertyListBench
//   build/bench/bench_PropertyListBench --fuzz=2000000 --seed=1

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListCheck.h"

namespace {

using namespace platform::foundation;

// The bytes one of libplist's writers makes of `root`, freed by its own free.
template <typename Write, typename Free>
std::string serialized(plist_t root, Write write, Free release) {
    // Receives a buffer the writer allocates and its length, copies exactly `length` bytes so NUL
    // bytes inside a binary list survive, then hands the buffer back to the matching free.
    char* bytes = nullptr;
    uint32_t length = 0;
    write(root, &bytes, &length);
    std::string out(bytes, length);
    release(bytes);
    return out;
}

std::string toBinary(plist_t root) { return serialized(root, plist_to_bin, plist_to_bin_free); }
std::string toXml(plist_t root) { return serialized(root, plist_to_xml, plist_to_xml_free); }

// A settings-like dictionary of `entries` records, with every kind and
// UTF-16 texts.
plist_t sample(int entries) {
    // The same `entries` always yield the same tree, so the benchmarks and the fuzz seeds stay the
    // same from run to run.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.app"));
    plist_dict_set_item(root, "title", plist_new_string("caf\xC3\xA9 \xE2\x82\xAC"));
    for (int i = 0; i < entries; ++i) {
        plist_t record = plist_new_dict();
        plist_dict_set_item(record, "name", plist_new_string(("entry " + std::to_string(i)).c_str()));
        // The index is widened before the multiplication, so large record counts give large
        // unsigned values without overflowing an int.
        plist_dict_set_item(record, "count", plist_new_uint(static_cast<uint64_t>(i) * 1000003));
        plist_dict_set_item(record, "ratio", plist_new_real(i / 7.0));
        // Alternates false and true, so both booleans appear in the list.
        plist_dict_set_item(record, "on", plist_new_bool(i % 2));
        plist_dict_set_item(record, "when", plist_new_date(725857445 + i, 0));
        plist_dict_set_item(record, "blob", plist_new_data("\x00\x01\x02\xff", 4));
        plist_t list = plist_new_array();
        plist_array_append_item(list, plist_new_string("\xC3\xA9t\xC3\xA9"));
        plist_array_append_item(list, plist_new_uint(7));
        plist_dict_set_item(record, "list", list);
        // Keys are "record0", "record1" and so on, one per entry, so none repeats in the root
        // dictionary.
        plist_dict_set_item(root, ("record" + std::to_string(i)).c_str(), record);
    }
    return root;
}

const std::string& sampleBytes() {
    // Built on first use and kept for the whole process: a 200-record tree converted once to
    // binary, with the tree freed right away so only the bytes remain.
    static const std::string bytes = [] {
        plist_t root = sample(200);
        std::string out = toBinary(root);
        plist_free(root);
        return out;
    }();
    return bytes;
}

// Seconds per iteration for each benchmark name, filled by measure and read by main for the ratio
// line.
std::map<std::string, double>& timings() {
    static std::map<std::string, double> map;
    return map;
}

template <typename Work>
void measure(benchmark::State& state, const char* what, Work work) {
    const std::string& bytes = sampleBytes();
    // The clock spans the whole loop, so loop overhead is included and shared alike by all three
    // benchmarks.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) work(bytes);
    // The benchmark library may call a benchmark function several times; each call overwrites this
    // entry, so it holds the last run's time per iteration.
    timings()[what] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Libplist(benchmark::State& state) {
    measure(state, "libplist", [](const std::string& bytes) {
        plist_t root = nullptr;
        // The result is not checked: the sample bytes come from libplist's own writer.
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        // Keeps the parse from being optimised away before the free.
        benchmark::DoNotOptimize(root);
        plist_free(root);
    });
}

void BM_Check(benchmark::State& state) {
    measure(state, "check", [](const std::string& bytes) {
        // Times the check alone, without libplist or the conversion.
        auto problem = PropertyListCheck::binaryProblem(bytes);
        benchmark::DoNotOptimize(problem);
    });
}

void BM_Read(benchmark::State& state) {
    measure(state, "read", [](const std::string& bytes) {
        // The full path: the check, libplist, then the conversion, as the ratio line reports it.
        auto value = PropertyList::readBytes(bytes);
        benchmark::DoNotOptimize(value);
    });
}

BENCHMARK(BM_Libplist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Check)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

// --- fuzzing -------------------------------------------------------------------

const std::string* current = nullptr;
constexpr const char* kCrashFile = "/tmp/kestrane-plist-fuzz-crash";

void onFatalSignal(int signal) {
    // Only the input being read is saved; outside the fuzz loop the pointer is null and nothing is
    // written.
    if (current) {
        // Uses only open, write and close, so the save happens even though the heap may be damaged
        // at this point.
        int fd = ::open(kCrashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t written = ::write(fd, current->data(), current->size());
            (void)written;
            ::close(fd);
        }
    }
    // The length leaves out the array's closing NUL.
    const char message[] = "fuzz: the process is stopping on this input; saved to /tmp/kestrane-plist-fuzz-crash\n";
    ssize_t written = ::write(2, message, sizeof message - 1);
    (void)written;
    // Restores the default action and raises the signal again, so the process still ends by the
    // same signal after the input is saved.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// What the conversion used to do: every key through libplist's key reader.
void rawRead(const std::string& bytes) {
    // Walks the tree with an explicit stack instead of recursion, visiting every dictionary value
    // and array item once.
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return;
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        plist_t node = pending.back();
        pending.pop_back();
        if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                // The key is freed every turn, the last one included, where it may be null.
                plist_dict_next_item(node, iter, &key, &item);
                std::free(key);
                // A null item marks the end of the dictionary.
                if (!item) break;
                pending.push_back(item);
            }
            // The iterator comes from libplist and is released with the C free.
            std::free(iter);
        } else if (plist_get_node_type(node) == PLIST_ARRAY) {
            // The size is read again each turn; the array does not change during the walk.
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) pending.push_back(plist_array_get_item(node, i));
        }
    }
    plist_free(root);
}

// Writes the input to the crash file, replacing any earlier one; failures to open or write are
// ignored.
void saveInput(const std::string& input) {
    int fd = ::open(kCrashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    ssize_t written = ::write(fd, input.data(), input.size());
    (void)written;
    ::close(fd);
}

// The jump target for the signal handler and the assertion hook, valid only while rawReadGuarded
// is running.
sigjmp_buf rawEscape;
// Tells the assertion hook whether to jump back or to fail as usual.
bool rawReading = false;
std::string rawStop;

void onRawSignal(int signal) {
    // Records which signal stopped the read, such as a segmentation fault or the alarm, before
    // jumping back.
    rawStop = strsignal(signal);
    siglongjmp(rawEscape, 1);
}

// Reads `input` with libplist alone, coming back out of an assertion, a crash
// or a read that does not end (libplist's state is leaked, which the tool
// accepts): answers how it stopped, or nothing when it did not.
std::string rawReadGuarded(const std::string& input) {
    // Empty means the read finished; any earlier stop reason must not carry over to this input.
    rawStop.clear();
    // The saved signal mask is restored on the jump back, so a signal caught in the handler does
    // not stay blocked for the next input.
    if (sigsetjmp(rawEscape, 1) == 0) {
        rawReading = true;
        ::alarm(5);
        rawRead(input);
        ::alarm(0);
    }
    ::alarm(0);
    // Reached both after a normal return and after a jump back; the alarm is also cleared on the
    // jump path.
    rawReading = false;
    return rawStop;
}

void installRawHandlers() {
    // Static so the alternate stack outlives this call; a handler entered on a crash from an
    // exhausted stack still has room to run.
    static std::vector<char> altStack(1 << 16);
    stack_t stack{};
    stack.ss_sp = altStack.data();
    stack.ss_size = altStack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onRawSignal;
    // SA_NODEFER leaves the signal unblocked inside the handler, since the handler leaves by a
    // jump instead of returning.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    // SIGALRM is caught as well, so the five-second alarm turns a read that does not end into a
    // counted stop.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGALRM, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

// libplist's assertions end here instead of in the C library while --raw
// reads, so the tool names each one and goes on.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) noexcept {
    // While a raw read runs, the failed assertion is turned into a stop reason with its file, line
    // and function, then the read is left by a jump.
    if (rawReading) {
        rawStop = std::string("assertion ") + file + ":" + std::to_string(line) + " " + function + ": " + assertion;
        siglongjmp(rawEscape, 1);
    }
    // Otherwise it prints an assertion message and aborts; in the plain fuzz mode that abort
    // reaches onFatalSignal, which saves the input.
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, assertion);
    std::abort();
}

namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (int entries : {0, 1, 3, 20, 300}) {  // 300 records need two-byte references
        plist_t root = sample(entries);
        out.push_back(toBinary(root));
        // Only the small trees also get an XML form, so the fuzzer exercises the XML check too.
        if (entries <= 3) out.push_back(toXml(root));
        plist_free(root);
    }
    // A last seed holds an array with a dictionary whose key is not ASCII, next to a 40-character
    // string.
    plist_t list = plist_new_array();
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "\xC3\xA9", plist_new_string("x"));
    plist_array_append_item(list, inner);
    plist_array_append_item(list, plist_new_string(std::string(40, 'y').c_str()));
    out.push_back(toBinary(list));
    plist_free(list);
    return out;
}

std::string mutate(std::string bytes, std::mt19937_64& random, const std::vector<std::string>& pool) {
    static const uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x08, 0x0F, 0x10, 0x13, 0x14, 0x1F, 0x20,
                                           0x40, 0x5F, 0x6F, 0x7F, 0x80, 0xAF, 0xD1, 0xDF, 0xFE, 0xFF};
    // Returns 0 for an empty range instead of taking a remainder by zero.
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(random() % n); };
    // Applies one to four edits, each chosen at random from ten kinds.
    int steps = 1 + static_cast<int>(random() % 4);
    // Stops early once a truncation or erase empties the input, since most edits need a byte to
    // work on.
    for (int s = 0; s < steps && !bytes.empty(); ++s) {
        switch (random() % 10) {
        // Cases 0 to 2 change one byte in place: a random value, a value from the table, or a
        // single flipped bit.
        case 0: bytes[pick(bytes.size())] = static_cast<char>(random()); break;
        case 1: bytes[pick(bytes.size())] = static_cast<char>(kInteresting[pick(sizeof kInteresting)]); break;
        case 2: bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8)); break;
        // Truncates to any length from 0 up to the full size.
        case 3: bytes.resize(pick(bytes.size() + 1)); break;
        case 4: bytes.insert(pick(bytes.size() + 1), std::string(1 + pick(8), static_cast<char>(random()))); break;
        case 5: {
            size_t at = pick(bytes.size());
            // Removes 1 to 16 bytes; erase stops at the end, so a count past it just removes the
            // tail.
            bytes.erase(at, 1 + pick(16));
            break;
        }
        case 6:  // the trailer
        case 7: {
            // `back` runs from 1 to min(32, size), so the index stays in range; with 10 bytes,
            // back is 1 to 10 and the index 0 to 9.
            size_t back = 1 + pick(std::min<size_t>(32, bytes.size()));
            bytes[bytes.size() - back] = static_cast<char>(random() % 3 == 0 ? random() : kInteresting[pick(sizeof kInteresting)]);
            break;
        }
        case 8: {  // a UTF-16 NUL
            size_t at = pick(bytes.size());
            bytes[at] = 0;
            // The second zero byte is written only when a byte follows; at the last position a
            // single zero is written.
            if (at + 1 < bytes.size()) bytes[at + 1] = 0;
            break;
        }
        default: {  // a piece of another seed
            // Splices up to 32 bytes from a random seed at a random place, mixing structures from
            // different inputs.
            const std::string& other = pool[pick(pool.size())];
            size_t from = pick(other.size());
            bytes.insert(pick(bytes.size() + 1), other.substr(from, 1 + pick(32)));
            break;
        }
        }
    }
    return bytes;
}

int fuzz(uint64_t count, uint64_t seed, bool raw) {
    // Raw mode catches signals and jumps back to go on; the plain mode only saves the input and
    // lets the process stop.
    if (raw) {
        installRawHandlers();
    } else {
        for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) std::signal(signal, onFatalSignal);
    }
    std::mt19937_64 random(seed);
    const std::vector<std::string> pool = seeds();
    uint64_t read = 0, refusedByCheck = 0, refusedByLibplist = 0;
    std::map<std::string, uint64_t> reasons;
    for (uint64_t i = 0; i < count; ++i) {
        // Every input starts from a seed chosen with the same generator, so one seed value always
        // replays the same inputs.
        std::string input = mutate(pool[random() % pool.size()], random, pool);
        // Lets onFatalSignal find the input being read; the pointer is cleared after the loop.
        current = &input;
        if (raw) {
            // The check is asked first and picked by the binary header: input starting with
            // "bplist00" goes to the binary check, any other to the XML check.
            auto problem = input.rfind("bplist00", 0) == 0 ? PropertyListCheck::binaryProblem(input)
                                                            : PropertyListCheck::xmlProblem(input);
            std::string stop = rawReadGuarded(input);
            if (stop.empty()) {
                ++read;
            } else {
                ++refusedByLibplist;
                // Counts stops grouped by how the read stopped and what the check said of that
                // input, so a stop the check misses stands out.
                ++reasons[stop + (problem ? "  <- refused by the check: " + *problem : "  <- NOT REFUSED BY THE CHECK")];
                // Only an input that stopped libplist but passes the check is kept, replacing any
                // earlier one.
                if (!problem) saveInput(input);
            }
            continue;
        }
        std::string error;
        if (PropertyList::readBytes(input, &error)) {
            ++read;
        } else if (error.rfind("damaged", 0) == 0) {
            ++refusedByCheck;
            ++reasons[error];
        } else {
            ++refusedByLibplist;
        }
    }
    current = nullptr;
    if (raw) {
        std::printf("%llu inputs (seed %llu) read by libplist alone: %llu stopped the process, by how:\n",
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(seed),
                    static_cast<unsigned long long>(refusedByLibplist));
    } else {
        std::printf("%llu inputs (seed %llu): read %llu, refused by the check %llu, refused by libplist %llu\n",
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(seed),
                    static_cast<unsigned long long>(read), static_cast<unsigned long long>(refusedByCheck),
                    static_cast<unsigned long long>(refusedByLibplist));
    }
    for (const auto& [reason, n] : reasons) std::printf("  %10llu  %s\n", static_cast<unsigned long long>(n), reason.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t fuzzCount = 0, seed = 1;
    bool raw = false;
    std::vector<char*> rest;
    // Starts at index 0, so the program name goes first into the arguments passed on to the
    // benchmark library.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fuzz=", 7) == 0) {
            fuzzCount = std::strtoull(argv[i] + 7, nullptr, 10);
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Any positive --fuzz count runs the fuzzer instead of the benchmarks and returns its status.
    if (fuzzCount > 0) return fuzz(fuzzCount, seed, raw);

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Zero when the libplist benchmark was filtered out; then no ratio line is printed.
    double anchor = timings().count("libplist") ? timings()["libplist"] : 0;
    if (anchor > 0) {
        std::printf("%zu-byte binary property list: libplist %.1f us", sampleBytes().size(), anchor * 1e6);
        for (const char* what : {"check", "read"}) {
            if (timings().count(what))
                std::printf(", %s %.1f us (%s/libplist %.3f)", what, timings()[what] * 1e6, what, timings()[what] / anchor);
        }
        std::printf("\n");
    }
    return 0;
}
