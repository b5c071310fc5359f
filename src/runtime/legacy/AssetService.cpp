#include "runtime/legacy/AssetService.h"

#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/Instances.h"
#include "platform/foundation/Log.h"

namespace kestrane {

using namespace platform::foundation;

std::shared_ptr<AssetService> AssetService::instance() { return Instances::get<AssetService>(); }

std::string AssetService::tempDataFolderForLocalStoragePath() const {
    return (Home::caches() / "tempLocalStorage").string() + "/";
}

void AssetService::clearCachesFolder() {
    std::string folder = tempDataFolderForLocalStoragePath();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        Log::error(str("The folder ", folder, " does not exist"));
        return;
    }
    std::filesystem::remove_all(folder, ec);
    if (ec)
        Log::error(ec.message());
    else
        Log::info(str("no error while deleting from path: ", folder));
}

}  // namespace kestrane
