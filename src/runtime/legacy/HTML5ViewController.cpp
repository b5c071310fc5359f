#include "runtime/legacy/HTML5ViewController.h"

#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIToolbar.h"
#include "runtime/legacy/DebugWebView.h"
#include "runtime/legacy/NVFeature.h"

namespace kestrane {

HTML5ViewController::HTML5ViewController(const std::string& nibName) : BaseViewController(nibName) {}
HTML5ViewController::~HTML5ViewController() = default;

void HTML5ViewController::preload(const std::shared_ptr<NVFeature>&) {}
void HTML5ViewController::preloadURL(const std::optional<std::string>&) {}
bool HTML5ViewController::urlIsLocalURL(const std::optional<std::string>&) { return false; }
void HTML5ViewController::willEnterView(const std::shared_ptr<NVFeature>&) {}
void HTML5ViewController::willEnterViewWithURL(const std::optional<std::string>&) {}
void HTML5ViewController::didExitView() {}
void HTML5ViewController::resetHTMLView() {}
void HTML5ViewController::sendEvent(const std::string&, const std::optional<std::vector<std::string>>&) {}
void HTML5ViewController::webViewDidStartLoad(platform::web::UIWebView&) {}
void HTML5ViewController::webViewDidFinishLoad(platform::web::UIWebView&) {}
void HTML5ViewController::webViewDidFailLoadWithError(platform::web::UIWebView&, const platform::net::URLError&) {}
void HTML5ViewController::pictureTakenWithParameters(const std::vector<std::string>&) {}
void HTML5ViewController::loadView() { BaseViewController::loadView(); }
void HTML5ViewController::viewDidLoad() {}

}  // namespace kestrane
