#pragma once

#include <memory>
#include <string>

namespace kestrane {

// New unique identifiers, such as the one every web-view controller takes as
// its `uniqueIdentifier`.
class UDIDService {
public:
    static std::shared_ptr<UDIDService> instance();

    // A new UUID in its standard text form (36 characters, upper-case).
    std::string generateUDID() const;
};

}  // namespace kestrane
