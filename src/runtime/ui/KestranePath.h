#pragma once

#include <string>

namespace kestrane {

// Makes the stylesheet engine's "documents://" values resolve against the
// running application's folder: the engine's value parser asks its class
// operation "documentsDirectory" for that folder, and this exchanges it for
// one that answers the stored path.
class KestranePath {
public:
    static constexpr const char* kValueParserClassName = "StyleValueParser";
    static constexpr const char* kDocumentsDirectoryOperation = "documentsDirectory";
    static constexpr const char* kReplacementOperation = "kestraneDocumentsDirectory";

    // Stores the path (replacing the stored one); the first time the value
    // parser is there, exchanges its operation.
    static void setupDocumentsPath(const std::string& path);
    static std::string documentsPath();
    // The value parser answers the stored path.
    static bool replaced();
};

}  // namespace kestrane
