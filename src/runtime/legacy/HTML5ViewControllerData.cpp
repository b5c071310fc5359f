#include "runtime/legacy/HTML5ViewController.h"

// Data and device operations: assets, documents, remote storage, location,
// device information, user details and pictures.

namespace kestrane {

using platform::location::CLLocation;
using platform::location::CLLocationError;
using platform::location::CLLocationManager;

void HTML5ViewController::loadAsset(const std::optional<std::string>&, const std::optional<std::string>&,
                                    const std::optional<std::string>&) {}
void HTML5ViewController::saveDocument(const std::optional<std::string>&, bool, const std::optional<std::string>&, bool,
                                       int64_t, const std::optional<std::string>&, const std::optional<std::string>&) {}
void HTML5ViewController::loadDocumentWithKey(const std::optional<std::string>&, const std::optional<std::string>&,
                                              const std::optional<std::string>&) {}
void HTML5ViewController::loadRemoteCollection(const std::optional<std::string>&, const std::optional<std::string>&,
                                               const std::vector<std::string>&, const std::string&, const std::string&,
                                               const std::optional<std::string>&, const std::optional<std::string>&) {}
void HTML5ViewController::loadToRemoteStorage(const std::optional<std::string>&, const std::optional<std::string>&,
                                              const std::optional<std::string>&, bool) {}
void HTML5ViewController::loadToRemoteStorageSuccessful(const std::optional<std::string>&, const std::string&) {}
void HTML5ViewController::loadToRemoteStorageFailed(const std::optional<std::string>&, const std::string&) {}
void HTML5ViewController::resolveUserLocation() {}
void HTML5ViewController::stopUpdatingLocation(const std::optional<CLLocation>&) {}
void HTML5ViewController::locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocation&,
                                                             const std::optional<CLLocation>&) {}
void HTML5ViewController::locationManagerDidFailWithError(CLLocationManager&, const CLLocationError&) {}
void HTML5ViewController::resolveDeviceInformation() {}
void HTML5ViewController::resolveEndPointURLWithSuccessCallback(const std::optional<std::string>&) {}
void HTML5ViewController::resolveServerHostWithSuccessCallback(const std::optional<std::string>&) {}
void HTML5ViewController::resolveFeatureIDWithSuccessCallback(const std::optional<std::string>&) {}
void HTML5ViewController::resolveUDIDWithSuccessCallback(const std::optional<std::string>&) {}
void HTML5ViewController::resolveUserDetailsWithLinkType(const std::optional<std::string>&,
                                                         const std::optional<std::string>&,
                                                         const std::optional<std::string>&,
                                                         const std::optional<std::string>&,
                                                         const std::optional<std::string>&) {}
void HTML5ViewController::takePictureWithSuccessCallback(const std::optional<std::string>&, bool) {}
void HTML5ViewController::pictureTakenWithParameters(const std::vector<std::string>&) {}
void HTML5ViewController::resolveViewHasFocusWithCallback(const std::optional<std::string>&) {}

}  // namespace kestrane
