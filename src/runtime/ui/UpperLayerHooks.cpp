/*
 * Holds the single process-wide set of upper-layer hooks, created on first use.
 */
#include "runtime/ui/UpperLayerHooks.h"

namespace kestrane {

UpperLayerHooks& upperLayerHooks() {
    static UpperLayerHooks hooks;
    return hooks;
}

}  // namespace kestrane
