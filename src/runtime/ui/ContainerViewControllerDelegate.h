#pragma once

#include "platform/net/URLError.h"

namespace kestrane {

class ContainerViewController;

// Told about the load results of a layer's main page: the screen, which may
// be waiting for the page before it shows the layer.
class ContainerViewControllerDelegate {
public:
    virtual ~ContainerViewControllerDelegate() = default;
    virtual void containerViewControllerDidFinishLoading(ContainerViewController&) {}
    virtual void containerViewControllerDidFailLoadingWithError(ContainerViewController&,
                                                                const platform::net::URLError&) {}
};

}  // namespace kestrane
