// The application manager's look of the bars: the appearance dictionary and
// the native stylesheets.

#include <cctype>
#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/style/StyleEngine.h"
#include "platform/uikit/UIAppearance.h"
#include "platform/uikit/UIDevice.h"
#include "runtime/core/ApplicationPaths.h"
#include "runtime/core/FileService.h"
#include "runtime/core/SafePath.h"
#include "runtime/ui/ApplicationManager.h"
#include "runtime/ui/KestranePath.h"
#include "runtime/ui/NVStylers.h"
#include "runtime/ui/UIColorHexString.h"

namespace kestrane {

using namespace platform::foundation;
using namespace platform::uikit;

namespace {

constexpr const char* kNativeStylesFolder = "native-styles";

// The text of an entry that is present: not absent, not null, not empty text.
std::optional<std::string> entryText(const Dictionary& appearance, const char* key) {
    auto it = appearance.find(key);
    if (it == appearance.end() || !it->value().is_string()) return std::nullopt;
    std::string text(it->value().as_string());
    if (text.empty()) return std::nullopt;
    return text;
}

// A colour only when the hex parser reads every character of the text.
std::optional<UIColor> entryColor(const Dictionary& appearance, const char* key) {
    auto text = entryText(appearance, key);
    if (!text) return std::nullopt;
    std::string_view digits(*text);
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            Log::warning(str("Appearance: \"", key, "\" is no colour: ", *text));
            return std::nullopt;
        }
    }
    return UIColorHexString::colorWithHexString(*text);
}

// An image file inside the application folder.
std::shared_ptr<UIImage> entryImage(const Dictionary& appearance, const char* key) {
    auto text = entryText(appearance, key);
    if (!text) return nullptr;
    auto path = SafePath::join(ApplicationPaths::instance()->applicationPath(), *text);
    if (!path) {
        Log::warning(str("Appearance: \"", key, "\" leaves the application folder: ", *text));
        return nullptr;
    }
    auto image = UIImage::imageWithContentsOfFile(*path);
    if (!image) Log::warning(str("Appearance: \"", key, "\" is no picture: ", *path));
    return image;
}

void setForeground(UITextAttributes& attributes, const std::optional<UIColor>& color) {
    if (color) attributes.foregroundColor = color;
}

void setShadowColor(UITextAttributes& attributes, const std::optional<UIColor>& color) {
    if (!color) return;
    NSShadow shadow = attributes.shadow.value_or(NSShadow{});
    shadow.shadowColor = color;
    attributes.shadow = shadow;
}

// A title colour and its shadow colour share one attributes dictionary, so both
// apply together; `attributes` is asked for it only when one of them is given.
template <typename Attributes>
void applyTitleColors(const Dictionary& appearance, const char* textKey, const char* shadowKey,
                      Attributes&& attributes) {
    auto text = entryColor(appearance, textKey);
    auto shadow = entryColor(appearance, shadowKey);
    if (!text && !shadow) return;
    UITextAttributes& target = attributes();
    setForeground(target, text);
    setShadowColor(target, shadow);
}

}  // namespace

// Each entry is optional, and an absent or rejected value leaves the shared appearance as it was.
// Colours and images are checked by the helpers above before anything is assigned.
void ApplicationManager::setUIAppearanceFromDictionary(const Dictionary& appearance) {
    auto& store = UIAppearance::shared();
    auto& navigationBar = store.navigationBar();
    auto& tabBar = store.tabBar();
    auto& tabBarItem = store.tabBarItem();
    auto& navigationItems = store.barButtonItem(UIAppearanceContainer::NavigationController);
    // The comparison puts, for example, a "6.1" system below "7.0". Such systems take a bar's own
    // colour through tintColor. Later systems take it through barTintColor and keep tintColor for
    // the colour of buttons and icons.
    bool beforeSeven = UIDevice::currentDevice()->compareSystemVersion("7.0") < 0;

    // Portrait uses the Default bar metrics and landscape uses LandscapePhone, so each image is
    // stored independently of the other.
    if (auto image = entryImage(appearance, "nav_bar_portrait_background_image"))
        navigationBar.backgroundImages[UIBarMetrics::Default] = image;
    if (auto image = entryImage(appearance, "nav_bar_landscape_background_image"))
        navigationBar.backgroundImages[UIBarMetrics::LandscapePhone] = image;
    if (auto color = entryColor(appearance, "nav_bar_tint_color")) {
        // On 7.0 and later the bar colour goes to barTintColor, which leaves tintColor free for
        // the button tint set below.
        if (beforeSeven) navigationBar.tintColor = color;
        else navigationBar.barTintColor = color;
    }
    applyTitleColors(appearance, "nav_bar_title_text_color", "nav_bar_title_shadow_color",
                     [&]() -> UITextAttributes& {
                         // The attributes are created only when absent, so values already set,
                         // such as a shadow offset, survive. Only the given colours are changed.
                         if (!navigationBar.titleTextAttributes) navigationBar.titleTextAttributes.emplace();
                         return *navigationBar.titleTextAttributes;
                     });
    if (auto color = entryColor(appearance, "nav_bar_button_tint_color")) {
        // Before 7.0, navigationBar.tintColor already carries the bar colour from
        // nav_bar_tint_color, so there the button tint reaches only the navigation controller's
        // bar button items.
        if (!beforeSeven) navigationBar.tintColor = color;
        navigationItems.tintColor = color;
    }
    applyTitleColors(appearance, "nav_bar_button_title_text_color", "nav_bar_button_title_shadow_color",
                     [&]() -> UITextAttributes& { return navigationItems.titleTextAttributes[UIControlStateNormal]; });
    if (auto image = entryImage(appearance, "tab_bar_background_image")) tabBar.backgroundImage = image;
    // This follows the same version split as the navigation bar: barTintColor from 7.0 on,
    // tintColor before.
    if (auto color = entryColor(appearance, "tab_bar_tint_color")) {
        if (beforeSeven) tabBar.tintColor = color;
        else tabBar.barTintColor = color;
    }
    applyTitleColors(appearance, "tab_bar_button_title_text_color", "tab_bar_button_title_shadow_color",
                     [&]() -> UITextAttributes& { return tabBarItem.titleTextAttributes[UIControlStateNormal]; });
    if (auto color = entryColor(appearance, "tab_bar_selected_icon_tint_color")) {
        if (beforeSeven) {
            // Before 7.0, tab_bar_tint_color occupies tintColor, so the selected icon colour needs
            // its own property here.
            tabBar.selectedImageTintColor = color;
        } else {
            tabBar.tintColor = color;
            // From 7.0 on, the selected title also gets the icon colour, so a selected tab's label
            // and icon match.
            tabBarItem.titleTextAttributes[UIControlStateSelected].foregroundColor = color;
        }
    }
    if (auto image = entryImage(appearance, "tab_bar_selected_indicator_background_image"))
        tabBar.selectionIndicatorImage = image;
}

// --- native stylesheets --------------------------------------------------------------------

void ApplicationManager::resetStyles() {
    // Every state the back-button stylers write, so that no image carries over to the next application.
    auto& images = UIAppearance::shared().barButtonItem(UIAppearanceContainer::NavigationBar).backButtonBackgroundImages;
    // Erasing a state with no stored image does nothing, so this can run before any styler has
    // written anything.
    for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled})
        images.erase({state, UIBarMetrics::Default});
}

void ApplicationManager::setupStylingEngine() {
    // The counter identifies this setup. A stylesheet fetched asynchronously for an earlier setup
    // is dropped when it arrives (see the snapshot taken at fetch start).
    ++stylingSetups_;
    resetStyles();
    KestranePath::setupDocumentsPath(ApplicationPaths::instance()->applicationPath());
    NVStylers::overrideMethods();
}

bool ApplicationManager::loadStylingCssFromFile(const std::string& name) {
    std::string folder = str(ApplicationPaths::instance()->applicationPath(), "/", kNativeStylesFolder);
    std::string shown = str(folder, "/", name);
    // The path is logged before it is checked, so a refused name still shows up in the log.
    Log::info(str("Loading native css form path: ", shown));
    // The name may come from a page: it stays inside the stylesheet folder.
    auto path = SafePath::join(folder, name);
    // There are three refusals: join rejects the name; an empty name would point at the folder
    // itself; or the joined path does not resolve inside the folder.
    if (!path || name.empty() || !SafePath::resolvesInside(folder, *path)) {
        Log::error(str("Refusing the native css path ", shown, ": it leaves the ", kNativeStylesFolder, " folder"));
        return false;
    }
    // The error_code overload makes a filesystem error count as a missing file instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) {
        Log::error(str("css file not found ! -> path: ", *path));
        return false;
    }
    // Reading can still fail after the existence check, and that case gets its own message.
    auto text = FileService::instance()->stringFromAbsolutePath(*path);
    if (!text) {
        Log::error(str("Could not read the native css at ", *path));
        return false;
    }
    // Relative url(...) addresses resolve in the stylesheet's own folder.
    return loadStylingCss(*text, *path, std::filesystem::path(*path).parent_path().string(),
                          "No errors loading styles");
}

// Blocks until the fetch finishes or fails under stylesheetFetchLimits_. The only false results
// are fetch failures, since loadStylingCss always returns true.
bool ApplicationManager::loadStylingCssFromUrl(const std::string& address) {
    auto fetched = StylesheetFetch::fetch(address, stylesheetFetchLimits_);
    if (!fetched.ok) {
        Log::error(str("Could not read the native css from ", address, "\n", fetched.failureReason));
        return false;
    }
    // No folder for relative addresses: a remote stylesheet reaches files through "documents://" only.
    return loadStylingCss(fetched.text, address, std::string(), "Styles loaded from URL succesfully !");
}

void ApplicationManager::loadStylingCssFromUrl(const std::string& address, std::function<void(bool)> completion) {
    // The callback holds only a weak reference, so a pending fetch does not keep the manager
    // alive.
    std::weak_ptr<ApplicationManager> weak = weak_from_this();
    // This snapshot of the setup counter is compared in the callback. Any setupStylingEngine call
    // in between, as for the next application, makes the fetched text stale.
    uint64_t setup = stylingSetups_;
    StylesheetFetch::fetchAsynchronously(
        address, stylesheetFetchLimits_,
        [weak, setup, address, completion = std::move(completion)](StylesheetFetch::Result fetched) {
            // A fetch failure is reported before the manager is checked, so it is logged even when
            // nobody is left to use the result.
            if (!fetched.ok) {
                Log::error(str("Could not read the native css from ", address, "\n", fetched.failureReason));
                return completion(false);
            }
            // The application that asked is gone: its theme must not restyle the next one.
            auto self = weak.lock();
            if (!self || self->stylingSetups_ != setup) {
                Log::warning(str("Dropping the native css from ", address, ": the application that asked for it has stopped"));
                return completion(false);
            }
            // Each path through the callback calls completion exactly once: on a failed fetch, on
            // a stale setup, or with the load result.
            completion(self->loadStylingCss(fetched.text, address, std::string(), "Styles loaded from URL succesfully !"));
        });
}

bool ApplicationManager::loadStylingCss(const std::string& text, const std::string& source, const std::string& base,
                                        const char* successMessage) {
    // The engine returns the problems it skipped. An empty list means every rule was accepted.
    auto skipped = platform::style::StyleEngine::shared()->loadUserStylesheet(text, source, base);
    // As CSS does, what the engine cannot use only loses itself; the author hears of it.
    if (skipped.empty()) {
        Log::info(successMessage);
        return true;
    }
    // With two skipped problems, for example, this writes one warning with two "line:column:
    // message" lines, followed by an info line ending in "(2 places)".
    std::string lines = str("Skipped in the native css ", source, ":");
    for (const auto& problem : skipped) lines += str("\n", problem.line, ":", problem.column, ": ", problem.message);
    Log::warning(lines);
    // The success line would say the opposite of the warning just written.
    Log::info(str("Loaded the native css ", source, " without what was skipped (", skipped.size(),
                  skipped.size() == 1 ? " place)" : " places)"));
    // A stylesheet with skipped parts still counts as loaded, so this function always returns
    // true. Callers return false only for failures before the engine is reached.
    return true;
}

}  // namespace kestrane
