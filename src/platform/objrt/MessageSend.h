#pragma once

// Sending a message: the operation of that name is looked up in the class
// (inherited ones included) and its body runs with the receiver and the
// arguments. The receiver is passed as its C++ type; the class's bindings
// convert it to the type the body was written for.
//
//   send<void, const std::shared_ptr<UIEvent>&>(*windowClass, window, "sendEvent:", event);

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/objrt/Class.h"
#include "platform/objrt/MessageError.h"
#include "platform/objrt/Receiver.h"

namespace platform::objrt {

template <typename R, typename... Args, typename Self>
R send(const Class& cls, Self& receiver, std::string_view name, Args... args) {
    MethodRef method = cls.instanceMethod(name);
    if (!method) {
        throw MessageError("unrecognized operation " + std::string(name) + " sent to class " + cls.name());
    }
    IMP body = method->implementation();  // kept while it runs, whatever is exchanged meanwhile
    auto* typed = dynamic_cast<const Signature<R, Args...>*>(body.get());
    if (!typed) {
        throw MessageError("operation " + std::string(name) + " of class " + cls.name() +
                           " takes other arguments");
    }
    void* pointer;
    const std::type_info* type;
    const Class* chain = &cls;
    if constexpr (std::is_same_v<std::remove_cv_t<Self>, Receiver>) {
        pointer = receiver.object;
        type = receiver.type;
        if (receiver.cls) chain = receiver.cls;
    } else {
        pointer = const_cast<void*>(static_cast<const void*>(&receiver));
        type = &typeid(Self);
    }
    if (body->receiverType() == typeid(Receiver)) {
        Receiver any{pointer, type, chain};
        return typed->invoke(&any, std::forward<Args>(args)...);
    }
    void* object = type ? chain->convertReceiver(pointer, *type, body->receiverType()) : nullptr;
    if (!object) {
        throw MessageError("operation " + std::string(name) + " of class " + cls.name() +
                           " cannot run on this receiver");
    }
    return typed->invoke(object, std::forward<Args>(args)...);
}

// A class operation: the receiver is the class.
template <typename R, typename... Args>
R sendToClass(Class& cls, std::string_view name, Args... args) {
    ClassRef meta = cls.metaClass();
    return send<R, Args...>(*meta, cls, name, std::forward<Args>(args)...);
}

}  // namespace platform::objrt
