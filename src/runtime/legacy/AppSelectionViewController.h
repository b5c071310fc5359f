#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UITextField.h"
#include "runtime/legacy/BaseViewController.h"
#include "runtime/legacy/StateManager.h"

namespace kestrane {

// The older flow's developer screen: the server and the application to run,
// by server URL or by application id and PIN. It covers the feature root
// while an application loads and offers a retry when loading fails. Its view
// comes from the interface file "AppSelectionViewController" ("_iPad").
class AppSelectionViewController : public BaseViewController,
                                   public platform::uikit::UITextFieldDelegate,
                                   public platform::uikit::UIAlertViewDelegate,
                                   public AppLoadingDelegate {
public:
    static constexpr const char* kNibName = "AppSelectionViewController";

    explicit AppSelectionViewController(const std::string& nibName = kNibName);
    ~AppSelectionViewController() override;

    // Fills the fields from the current application and the user defaults.
    void willEnterView(const std::shared_ptr<NVFeature>& ignored) override;
    // Loading failed: the retry alert.
    void appLoadingFailed() override;

    std::string className() const override { return "AppSelectionViewController"; }

protected:
    void loadView() override;
};

}  // namespace kestrane
