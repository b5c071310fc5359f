#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrane {

class NVFeature;

// One entry of the feature root's view history: what was shown (a feature, or
// a page by identifier) and the transition that leads back from it.
class ViewHistoryItem {
public:
    ViewHistoryItem(std::shared_ptr<NVFeature> feature, int32_t transition, float time);

    const std::shared_ptr<NVFeature>& feature() const { return feature_; }
    void setFeature(std::shared_ptr<NVFeature> feature) { feature_ = std::move(feature); }
    // The reverse of the transition that showed the entry.
    int32_t transition() const { return transition_; }
    // That transition's duration in seconds.
    float time() const { return time_; }
    // The shown page's identifier (a tab item's); empty for a feature entry.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // The URL a URL entry was shown with, so that going back can show it again.
    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

    // "ViewHistoryItem: (state=<feature>, transition=<n>, time=<six decimals>)", whatever the locale.
    std::string description() const;

private:
    std::shared_ptr<NVFeature> feature_;
    int32_t transition_;
    float time_;
    std::string identifier_;
    std::string url_;
};

}  // namespace kestrane
