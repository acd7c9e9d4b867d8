// Message boxes of a plug-in, answered for a scripted terminal: each one is recorded (caption and
// text) and answered with its first button, as a caller would click OK. One source file per
// platform: on Windows a hook on the thread's window activations, on POSIX the layer's headless
// message-box hook.
#pragma once

#include <functional>
#include <string>

namespace trovanda::host {

using MessageBoxRecorder = std::function<void(const std::string& caption, const std::string& text)>;

// From now on, every message box of the calling thread goes to recorder and is answered.
void AnswerMessageBoxes(MessageBoxRecorder recorder);

} // namespace trovanda::host
