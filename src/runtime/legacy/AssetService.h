#pragma once

#include <memory>
#include <string>

namespace kestrane {

// Local files of the older page bridge.
class AssetService {
public:
    static std::shared_ptr<AssetService> instance();

    // Removes the local-storage folder.
    void clearCachesFolder();
    std::string tempDataFolderForLocalStoragePath() const;
};

}  // namespace kestrane
