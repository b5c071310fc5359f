#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace platform::objrt {

// The body of an operation, whatever its signature: a callable that takes the
// receiver (as the C++ type it was written for) and the arguments. Held by
// shared pointer (`IMP`), so that exchanging implementations moves bodies, not
// copies of them.
class Implementation {
public:
    virtual ~Implementation() = default;
    // The C++ type the body takes its receiver as.
    virtual const std::type_info& receiverType() const = 0;
    // The signature without the receiver, as `R(Args...)`.
    virtual const std::type_info& signature() const = 0;
};

using IMP = std::shared_ptr<const Implementation>;

// A body taking the arguments `Args...` and answering `R`; the receiver comes
// as an untyped pointer already converted to `receiverType()`.
template <typename R, typename... Args>
class Signature : public Implementation {
public:
    virtual R invoke(void* receiver, Args... args) const = 0;
    const std::type_info& signature() const override { return typeid(R(Args...)); }
};

template <typename Self, typename R, typename... Args>
class TypedImplementation final : public Signature<R, Args...> {
public:
    explicit TypedImplementation(std::function<R(Self&, Args...)> body) : body_(std::move(body)) {}
    R invoke(void* receiver, Args... args) const override {
        return body_(*static_cast<Self*>(receiver), std::forward<Args>(args)...);
    }
    const std::type_info& receiverType() const override { return typeid(Self); }

private:
    std::function<R(Self&, Args...)> body_;
};

// An implementation from a callable: implementation<UIWindow, void, const Event&>(lambda).
template <typename Self, typename R, typename... Args, typename F>
IMP implementation(F&& body) {
    return std::make_shared<TypedImplementation<Self, R, Args...>>(
        std::function<R(Self&, Args...)>(std::forward<F>(body)));
}

}  // namespace platform::objrt
