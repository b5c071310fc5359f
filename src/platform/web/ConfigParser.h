#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Dictionary.h"

namespace platform::web {

// The bridge framework's configuration-file reader. It reads, wherever they
// stand in the document and in document order:
//   <preference name="N" value="V"/>   a setting: N lower-cased -> V (text); a later one wins
//   <feature name="F">                 a plug-in: F lower-cased -> the value of its
//     <param name="package" value="C"/>  param "package" (the plug-in class; F when none)
//     <param name="onload" value="true"/> F is a start-up plug-in
//   </feature>
//   <access origin="O"/>               a whitelist origin
//   <content src="S"/>                 the start page (the last one)
// Entries without their name (origin, src) are skipped. A document type
// declaration is refused (no entity is ever expanded); a file that is not
// well-formed XML yields nothing.
class ConfigParser {
public:
    enum class Result {
        Parsed,
        // The file cannot be opened or read: no parser could be made on it.
        CannotOpen,
        Malformed,
        DoctypeRefused,
    };

    Result parseFile(const std::string& path);
    Result parseString(std::string_view xml);
    // Why the last parse failed; "" after a success.
    const std::string& errorDescription() const { return error_; }

    const foundation::Dictionary& settings() const { return settings_; }
    const std::vector<std::string>& whitelistHosts() const { return whitelistHosts_; }
    const std::optional<std::string>& startPage() const { return startPage_; }
    // Lower-cased plug-in name -> plug-in class name.
    const std::map<std::string, std::string>& pluginsMap() const { return pluginsMap_; }
    // As written in the file, in document order.
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }

private:
    void clear();

    std::string error_;
    foundation::Dictionary settings_;
    std::vector<std::string> whitelistHosts_;
    std::optional<std::string> startPage_;
    std::map<std::string, std::string> pluginsMap_;
    std::vector<std::string> startupPluginNames_;
};

}  // namespace platform::web
