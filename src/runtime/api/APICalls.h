#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/APICallContext.h"

namespace kestrane {

// The dispatchable API methods: a fixed list of names, each bound to the
// implementation its family registered. A name whose family has not registered
// it yet is in the list but runs nothing, exactly like a name outside the list.
class APICallTable {
public:
    using Method = std::function<void(const std::shared_ptr<APICallContext>&)>;

    // Every name a page may call, in family order.
    static const std::vector<std::string>& methodNames();
    static bool isMethodName(std::string_view name);

    // Binds `name` to `method`; refused (false, logged) for a name outside the list.
    bool add(const std::string& name, Method method);
    // The implementation of `name`; none when the name is unknown or not yet built.
    const Method* find(std::string_view name) const;
    bool isBuilt(std::string_view name) const { return find(name) != nullptr; }

private:
    std::map<std::string, Method, std::less<>> methods_;
};

// The object whose operations are the API methods. Families put their methods
// into its table with their registerXCalls functions (calls/APICallFamilies.h);
// helpers of the families are plain functions and never reach the table.
class APICalls {
public:
    static std::shared_ptr<APICalls> instance();
    APICalls();

    APICallTable& table() { return table_; }
    const APICallTable& table() const { return table_; }

    // Runs the method `name` with `context`; false when nothing ran (unknown or not built).
    bool callMethod(std::string_view name, const std::shared_ptr<APICallContext>& context) const;

private:
    APICallTable table_;
};

}  // namespace kestrane
