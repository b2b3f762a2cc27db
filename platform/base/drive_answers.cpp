#include "platform/base/drive_answers.h"

#include <string>
#include <unordered_map>

namespace vistarel::files {

DriveAnswers &AnswersOf(const std::filesystem::path &folder) {
    thread_local std::unordered_map<std::string, DriveAnswers> answers;
    const std::string key = folder.string();
    // A job writes into a few folders; a long session's many are forgotten at once.
    if (answers.size() >= 256 && !answers.contains(key))
        answers.clear();
    return answers[key];
}

} // namespace vistarel::files
