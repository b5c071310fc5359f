#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::uikit {

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };

// The device's facts: idiom and system version.
class UIDevice {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    // Absent on a device that does not answer the idiom query (counted as a phone).
    std::optional<UIUserInterfaceIdiom> userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(std::optional<UIUserInterfaceIdiom> idiom) { idiom_ = idiom; }
    bool isPad() const { return idiom_ == UIUserInterfaceIdiom::Pad; }

    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    // Compares the system version numerically, component by component ("7.0" < "10.1").
    int compareSystemVersion(const std::string& other) const;
    bool systemVersionAtLeast(const std::string& other) const { return compareSystemVersion(other) >= 0; }

private:
    std::optional<UIUserInterfaceIdiom> idiom_ = UIUserInterfaceIdiom::Phone;
    std::string systemVersion_ = "9.0";
};

// Numeric comparison of dotted version texts: -1, 0 or 1.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace platform::uikit
