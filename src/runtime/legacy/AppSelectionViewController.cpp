#include "runtime/legacy/AppSelectionViewController.h"

namespace kestrane {

AppSelectionViewController::AppSelectionViewController(const std::string& nibName) : BaseViewController(nibName) {}
AppSelectionViewController::~AppSelectionViewController() = default;

void AppSelectionViewController::willEnterView(const std::shared_ptr<NVFeature>&) {}
void AppSelectionViewController::appLoadingFailed() {}
void AppSelectionViewController::loadView() { BaseViewController::loadView(); }

}  // namespace kestrane
