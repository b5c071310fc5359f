/*
 * Reads the bridge's configuration XML into settings, whitelist origins, a start page and plug-in
 * maps. `parseFile` loads the whole file into memory and hands the text to `parseString`. That
 * method first clears every earlier result and parses with pugixml. It then refuses a document
 * type declaration and walks every element in document order with `EntryWalker`, whose callback
 * fills the fields. Each parse, failed or not, replaces what an earlier one left.
 */
#include "platform/web/ConfigParser.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringUtils.h"

namespace platform::web {

using namespace platform::foundation;

namespace {

constexpr const char* kPackageParam = "package";
constexpr const char* kOnloadParam = "onload";

// A walker over every element in document order.
class EntryWalker : public pugi::xml_tree_walker {
public:
    explicit EntryWalker(std::function<void(const pugi::xml_node&)> visit) : visit_(std::move(visit)) {}
    // Always returns true, so the traversal never stops early and nested entries are reached too.
    bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_element) visit_(node);
        return true;
    }

private:
    std::function<void(const pugi::xml_node&)> visit_;
};

}  // namespace

void ConfigParser::clear() {
    error_.clear();
    settings_.clear();
    whitelistHosts_.clear();
    startPage_.reset();
    pluginsMap_.clear();
    startupPluginNames_.clear();
}

ConfigParser::Result ConfigParser::parseFile(const std::string& path) {
    std::error_code ec;
    std::ifstream in;
    // The error_code overload does not throw. A missing path or a directory just leaves `in`
    // unopened, which the check below reports as CannotOpen.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        // Cleared so results of an earlier parse do not outlive a failed read.
        clear();
        error_ = str("Cannot read the configuration file ", path);
        return Result::CannotOpen;
    }
    Result result = parseString(bytes.str());
    // Only the file path logs failures; `parseString` on its own just sets `error_`.
    if (result != Result::Parsed) Log::error(str("Configuration file ", path, ": ", error_));
    return result;
}

ConfigParser::Result ConfigParser::parseString(std::string_view xml) {
    clear();
    pugi::xml_document document;
    // The declaration is parsed only to be found and refused; pugixml never
    // expands entities that a document type declares.
    unsigned options = pugi::parse_default | pugi::parse_doctype;
    pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), options);
    if (!parsed) {
        error_ = str("not well-formed XML (", parsed.description(), " at offset ", parsed.offset, ")");
        return Result::Malformed;
    }
    // A declaration can only stand at the top level, so only the document's direct children are
    // checked.
    for (const auto& child : document.children()) {
        if (child.type() == pugi::node_doctype) {
            error_ = "a document type declaration is not allowed";
            return Result::DoctypeRefused;
        }
    }
    EntryWalker walker([this](const pugi::xml_node& node) {
        std::string_view element = node.name();
        if (element == "preference") {
            std::string name = node.attribute("name").as_string();
            // The key is lower-cased, so "Foo" and "foo" are one setting and the later entry
            // overwrites.
            if (!name.empty()) settings_[toLower(name)] = node.attribute("value").as_string();
        } else if (element == "feature") {
            std::string name = node.attribute("name").as_string();
            if (name.empty()) return;
            // Without a usable package param, the class is the feature's name as written, not
            // lower-cased.
            std::string className = name;
            bool onload = false;
            for (const auto& param : node.children("param")) {
                std::string paramName = toLower(param.attribute("name").as_string());
                std::string value = param.attribute("value").as_string();
                // An empty package value keeps the default: <feature name="Camera"> with package
                // "" maps "camera" to "Camera".
                if (paramName == kPackageParam && !value.empty()) className = value;
                // Compared case-insensitively. A later onload param overrides an earlier one in
                // the same feature.
                if (paramName == kOnloadParam) onload = toLower(value) == "true";
            }
            pluginsMap_[toLower(name)] = className;
            // The original-case name is pushed. A feature listed twice with onload appears twice
            // here.
            if (onload) startupPluginNames_.push_back(name);
        } else if (element == "access") {
            std::string origin = node.attribute("origin").as_string();
            if (!origin.empty()) whitelistHosts_.push_back(origin);
        } else if (element == "content") {
            std::string src = node.attribute("src").as_string();
            // Each non-empty src overwrites the last, so the final one wins.
            if (!src.empty()) startPage_ = src;
        }
    });
    document.traverse(walker);
    return Result::Parsed;
}

}  // namespace platform::web
