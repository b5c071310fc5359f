#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dictionary.h"

namespace kestrane {

// A record of the older flow: its whole state is one string-keyed dictionary
// as the server sent it, each property a fixed key of it.
class NVBaseModel {
public:
    NVBaseModel() = default;
    explicit NVBaseModel(platform::foundation::Dictionary info) : storage_(std::move(info)) {}
    virtual ~NVBaseModel() = default;

    const platform::foundation::Dictionary& storage() const { return storage_; }

    // Null when the key is absent.
    const platform::foundation::Value* valueForKey(std::string_view key) const;
    void setValue(std::string_view key, platform::foundation::Value value);

    // Archived as one object, the storage, under "storage".
    void encodeWithCoder(platform::foundation::Dictionary& coder) const;
    // The storage kept by `encodeWithCoder` (empty when the archive holds none).
    static platform::foundation::Dictionary storageFromCoder(const platform::foundation::Dictionary& coder);

    static constexpr const char* kStorageKey = "storage";

protected:
    // A text value under the key; nothing when absent or not text.
    std::optional<std::string> stringForKey(std::string_view key) const;
    void setString(std::string_view key, std::string_view value) { setValue(key, platform::foundation::Value(value)); }

private:
    platform::foundation::Dictionary storage_;
};

}  // namespace kestrane
