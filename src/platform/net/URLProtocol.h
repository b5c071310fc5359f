#pragma once

#include <string>
#include <vector>

namespace platform::net {

// Registration of URL protocols with the URL loading system. The most
// recently registered protocol is asked first.
class URLProtocol {
public:
    virtual ~URLProtocol() = default;

    static void registerClass(const std::string& className);
    static void unregisterClass(const std::string& className);
    // Newest first: the order in which protocols are asked.
    static std::vector<std::string> registeredClassNames();
};

}  // namespace platform::net
