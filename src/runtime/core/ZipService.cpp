#include "runtime/core/ZipService.h"

#include <minizip/unzip.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/AtomicFileWriter.h"
#include "runtime/core/SafePath.h"

namespace kestrane {

namespace fs = std::filesystem;
using namespace platform::foundation;

namespace {

constexpr const char* kUnknownFailure = "Unzip failed for unknown reasons";
constexpr size_t kReadChunk = 64 * 1024;

struct Entry {
    std::string name;
    bool encrypted;
};

// Why a name may not be extracted, or nothing when it may.
std::optional<std::string> unsafeName(const std::string& name) {
    if (name.empty()) return "an entry without a name";
    if (name.find('\\') != std::string::npos) return "a \"\\\" separator";
    if (name.front() == '/') return "an absolute name";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "a drive letter";
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return "a \"..\" step";
        start = slash + 1;
    }
    return std::nullopt;
}

std::string minizipError(int code) {
    switch (code) {
        case UNZ_BADZIPFILE: return "the archive is damaged";
        case UNZ_CRCERROR: return "a checksum does not match";
        case UNZ_ERRNO: return std::strerror(errno);
        case UNZ_PARAMERROR: return "bad parameter";
        case UNZ_INTERNALERROR: return "internal error";
        default: return str("error ", code);
    }
}

class Archive {
public:
    explicit Archive(const std::string& path) : file_(unzOpen64(path.c_str())) {}
    ~Archive() {
        if (file_) unzClose(file_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    unzFile get() const { return file_; }

private:
    unzFile file_;
};

// Every entry's name and whether it is encrypted; the error text on failure.
std::optional<std::string> listEntries(unzFile zip, std::vector<Entry>& entries) {
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        status = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (status != UNZ_OK) break;
        std::vector<char> name(info.size_filename + 1, '\0');
        status = unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        if (status != UNZ_OK) break;
        std::string text(name.data(), info.size_filename);
        if (text.find('\0') != std::string::npos) return "an entry name holds a NUL character";
        entries.push_back(Entry{std::move(text), (info.flag & 1) != 0});
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return str("Cannot read the archive: ", minizipError(status));
    return std::nullopt;
}

std::optional<std::string> extractCurrent(unzFile zip, const std::string& name, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) return str("Cannot create the folder of \"", name, "\": ", ec.message());
    AtomicFileWriter writer(target);
    if (!writer.open()) return writer.error();
    int status = unzOpenCurrentFile(zip);
    if (status != UNZ_OK) return str("Cannot read \"", name, "\" in the archive: ", minizipError(status));
    std::vector<char> buffer(kReadChunk);
    int read;
    while ((read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        if (!writer.write(std::string_view(buffer.data(), static_cast<size_t>(read)))) {
            unzCloseCurrentFile(zip);
            return writer.error();
        }
    }
    // Closing checks the checksum of what was read; only then does the file replace its target.
    int closed = unzCloseCurrentFile(zip);
    if (read < 0) return str("Cannot read \"", name, "\" in the archive: ", minizipError(read));
    if (closed != UNZ_OK) return str("Cannot extract \"", name, "\": ", minizipError(closed));
    if (!writer.commit()) return writer.error();
    return std::nullopt;
}

}  // namespace

std::shared_ptr<ZipService> ZipService::instance() { return Instances::get<ZipService>(); }

std::optional<std::string> ZipService::extract(const std::string& archive, const std::string& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) return str("There is no archive at \"", archive, "\"");
    Archive zip(archive);
    if (!zip.get()) return str("\"", fs::path(archive).filename().string(), "\" is not a zip archive");

    std::vector<Entry> entries;
    if (auto error = listEntries(zip.get(), entries)) return error;
    for (const auto& entry : entries) {
        if (auto reason = unsafeName(entry.name))
            return str("The archive holds ", *reason, " (\"", entry.name, "\"); nothing was extracted");
        if (entry.encrypted) return str("The archive holds an encrypted entry (\"", entry.name, "\"); nothing was extracted");
    }

    int status = unzGoToFirstFile(zip.get());
    for (const auto& entry : entries) {
        if (status != UNZ_OK) return str("Cannot read the archive: ", minizipError(status));
        auto target = SafePath::join(destination, entry.name, SafePath::Absolute::Refused);
        if (!target) return str("Cannot extract \"", entry.name, "\"");
        if (entry.name.back() == '/') {
            fs::create_directories(*target, ec);
            if (ec) return str("Cannot create the folder \"", entry.name, "\": ", ec.message());
        } else if (auto error = extractCurrent(zip.get(), entry.name, *target)) {
            return error;
        }
        status = unzGoToNextFile(zip.get());
    }
    return std::nullopt;
}

bool ZipService::unzipFileAtPath(const std::string& archivePath, const std::string& destinationPath,
                                 const Callback& success, const Callback& failure) const {
    auto fail = [&](std::string reason) {
        if (reason.empty()) reason = kUnknownFailure;
        if (failure) failure(Dictionary{{FileService::kErrorDescriptionKey, reason}});
        return false;
    };
    std::string documents = ApplicationPaths::instance()->documentsPath();
    auto archive = SafePath::join(documents, archivePath);
    auto destination = SafePath::join(documents, destinationPath);
    if (!archive || !SafePath::isInside(archivePath))
        return fail(str("Cannot unzip \"", archivePath, "\": it is not a file inside the documents folder"));
    if (!destination) return fail(str("Cannot unzip into \"", destinationPath, "\": it leads out of the documents folder"));

    FileService::instance()->createDirectoryPath(*destination);
    if (auto error = extract(*archive, *destination)) return fail(*error);
    if (success) success(Dictionary{{kPathURLKey, URL::fileURLWithPath(*destination).absoluteString()}});
    return true;
}

}  // namespace kestrane
