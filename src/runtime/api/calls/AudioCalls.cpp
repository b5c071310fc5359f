#include <string>

#include "platform/foundation/Dictionary.h"
#include "runtime/api/APICalls.h"
#include "runtime/api/calls/APICallFamilies.h"
#include "runtime/api/calls/CallReplies.h"
#include "runtime/core/AudioService.h"

namespace kestrane {

using namespace platform::foundation;

namespace {

using Context = std::shared_ptr<APICallContext>;

std::string path(const Context& context) {
    return stringAtKeyPath(context->message(), "parameters.filenameWithPath", "");
}

// Answered at once, whether or not the sound starts: only the log tells.
void play(const Context& context) {
    AudioService::instance()->play(path(context));
    succeed(context);
}

void primeAudioPlayer(const Context& context) {
    AudioService::instance()->primeAudioPlayer();
    succeed(context);
}

// A recording that starts is not answered; the stop reports its file.
void startRecordingAudio(const Context& context) {
    AudioService::instance()->startRecordingAudioToFilePath(path(context), context->defaultFailureCallbackBlock());
}

void stopRecordingAudio(const Context& context) {
    AudioService::instance()->stopRecordingAudiowithSuccessCallback(context->defaultSuccessCallbackBlock(),
                                                                    context->defaultFailureCallbackBlock());
}

}  // namespace

void registerAudioCalls(APICallTable& table) {
    table.add("play", play);
    table.add("primeAudioPlayer", primeAudioPlayer);
    table.add("startRecordingAudio", startRecordingAudio);
    table.add("stopRecordingAudio", stopRecordingAudio);
}

}  // namespace kestrane
