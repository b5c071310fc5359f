#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::uikit {

class UIView;

// What a stylesheet knows an element by: its class list (space-separated
// text, kept as it was given so that it reads back the same), its id and its
// inline declarations. Views and bar items carry one.
class UIStyleProperties {
public:
    const std::string& styleClass() const { return styleClass_; }
    void setStyleClass(std::string classes) { styleClass_ = std::move(classes); }
    // Appends a class as "<list> <class>": an empty list gives " <class>".
    void addStyleClass(const std::string& styleClass) { styleClass_ = styleClass_ + " " + styleClass; }
    // The class names of the list, without empty ones.
    std::vector<std::string> styleClasses() const {
        std::vector<std::string> out;
        std::string current;
        for (char c : styleClass_ + " ") {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!current.empty()) out.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return out;
    }
    bool hasStyleClass(const std::string& name) const {
        for (const std::string& c : styleClasses()) {
            if (c == name) return true;
        }
        return false;
    }
    const std::string& styleId() const { return styleId_; }
    void setStyleId(std::string id) { styleId_ = std::move(id); }
    const std::string& styleCSS() const { return styleCSS_; }
    void setStyleCSS(std::string declarations) { styleCSS_ = std::move(declarations); }

private:
    std::string styleClass_;
    std::string styleId_;
    std::string styleCSS_;
};

// Bars that come into a window are styled through this hook; the stylesheet
// engine installs it (the toolkit itself knows no stylesheets).
using UIStylingHook = std::function<void(const std::shared_ptr<UIView>&)>;
void setUIStylingHook(UIStylingHook hook);
const UIStylingHook& uiStylingHook();

}  // namespace platform::uikit
